/*
 * Checks how LinkTarget sorts a link into file, web or unsupported and which address it gives. A
 * table fixes the kinds and the edge cases; random relative names are then compared with what
 * std::filesystem makes of the same decoded text. The document's path matters only as the base:
 * its folder is where a relative link starts.
 */
#include <AppModel/LinkTarget.h>

#include <PlatformKit/PercentEncoding.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace ostrel {
namespace {

TEST(LinkTargetTest, ClassifiesLinksOfADocument)
{
    using Kind = LinkTarget::Kind;
    struct Case {
        const char* link;
        Kind kind;
        const char* url;
    };
    // A file's url is decoded and normalised, without query and anchor: "../a.md?x=1" from /docs
    // gives "/a.md". A web url stays as written, capitals included, and an unsupported link has an
    // empty one. "100%.md" lacks the two hex digits after its percent sign, and "%FF" does not
    // decode to valid UTF-8.
    const Case cases[] = {
        { "notes/a.md#part", Kind::file, "/docs/notes/a.md" },
        { "../a.md?x=1", Kind::file, "/a.md" },
        { "my%20notes.md", Kind::file, "/docs/my notes.md" },
        { "caf%C3%A9.md", Kind::file, "/docs/café.md" },
        { "./sub/../c.md", Kind::file, "/docs/c.md" },
        { "  a.md\t", Kind::file, "/docs/a.md" },
        { "Notes.md", Kind::file, "/docs/Notes.md" },
        { "sub/", Kind::file, "/docs/sub/" },
        { "my notes.md", Kind::file, "/docs/my notes.md" },
        { "HTTPS://example.com/a.md", Kind::web, "HTTPS://example.com/a.md" },
        { "http://example.com", Kind::web, "http://example.com" },
        { "mailto:someone@example.com", Kind::web, "mailto:someone@example.com" },
        { "ftp://example.com/a.md", Kind::unsupported, "" },
        { "tel:+123", Kind::unsupported, "" },
        { "file:///etc/passwd", Kind::unsupported, "" },
        { "#part", Kind::unsupported, "" },
        { "?q", Kind::unsupported, "" },
        { "/abs/a.md", Kind::unsupported, "" },
        { "", Kind::unsupported, "" },
        { "   ", Kind::unsupported, "" },
        { "100%.md", Kind::unsupported, "" },
        { "bad%FF.md", Kind::unsupported, "" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.link);
        LinkTarget target(testCase.link, "/docs/b.md");
        EXPECT_EQ(target.kind, testCase.kind);
        EXPECT_EQ(target.url, testCase.url);
    }
}

// Relative names with every kind of step, against std::filesystem's normal form.
TEST(LinkTargetTest, ResolvesNamesAsTheFileSystemLibraryDoes)
{
    // Pieces are joined without separators, so ".." and "a" may become the name "..a", while "%2F"
    // turns into a separator once decoded. None holds "#", "?" or ":", which is why the kind must
    // be file every time.
    const char* pieces[] = { "a", "b.md", ".", "..", "/", "//", "%2F", "%2E%2E", "my%20notes", "caf%C3%A9", "x y" };
    const char* documents[] = { "/docs/b.md", "/b.md", "/deep/er/c.md", "/docs/" };
    std::mt19937 random(17);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 8);
    for (int round = 0; round < 4000; ++round) {
        std::string link;
        for (int count = length(random); count > 0; --count)
            link += pieces[pick(random)];
        // Links that begin with a slash are unsupported, as the table above shows.
        if (link.front() == '/')
            continue;
        std::filesystem::path document = documents[round % std::size(documents)];
        SCOPED_TRACE(link + " in " + document.string());
        auto decoded = percentDecodedUTF8(link);
        ASSERT_TRUE(decoded.has_value());
        LinkTarget target(link, document);
        EXPECT_EQ(target.kind, LinkTarget::Kind::file);
        // lexically_normal works on the text alone and needs no files on disk. "a/../b.md" in
        // /deep/er/c.md becomes /deep/er/a/../b.md and then /deep/er/b.md; a ".." at the root is
        // dropped.
        EXPECT_EQ(target.url, (document.parent_path() / *decoded).lexically_normal().string());
    }
}

}
}
