/*
 * Checks how a link written in a document is sorted into web, file or unsupported, and what
 * address it yields. The first test uses a fixed table; the second compares path resolution and
 * percent decoding with external tools run as child processes. File links resolve against the
 * folder of the document, and the paths used need not exist.
 */
#include <AppModel/LinkTarget.h>

#include <gtest/gtest.h>
#include <glib.h>

#include <string>
#include <vector>

namespace ostrel {
namespace {

// What a peer tool prints for `argv`, without its final newline; none when it fails or is missing.
std::optional<std::string> peerOutput(std::vector<std::string> arguments)
{
    std::vector<gchar*> argv;
    // Taken by reference because argv borrows each string's buffer; pointers into a loop copy
    // would dangle. The strings must stay unchanged until the spawn returns.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    gchar* output = nullptr;
    gint status = 0;
    // Success here means only that the process ran. How it exited is judged below, after the
    // output has been freed.
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
            &output, nullptr, &status, nullptr))
        return std::nullopt;
    std::string text = output ? output : "";
    g_free(output);
    // A non-zero exit code or death by a signal counts as no answer, whatever was printed.
    if (!g_spawn_check_wait_status(status, nullptr))
        return std::nullopt;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

TEST(LinkTargetTest, ClassifiesLinksWrittenInADocument)
{
    using Kind = LinkTarget::Kind;
    const std::filesystem::path document = "/docs/b.md";
    struct Case {
        const char* link;
        Kind kind;
        const char* url;
    };
    // Queries and fragments are cut from file links, and a link with nothing else is unsupported.
    // Schemes match in any letter case, but the address keeps its spelling. Surrounding blanks are
    // trimmed, and "../a.md" climbs from /docs to /a.md. A stray percent sign makes the link
    // unsupported rather than being taken literally.
    const Case cases[] = {
        { "https://example.org/a", Kind::web, "https://example.org/a" },
        { "HTTPS://example.org", Kind::web, "HTTPS://example.org" },
        { "mailto:a@example.org", Kind::web, "mailto:a@example.org" },
        { "ftp://example.org/a.md", Kind::unsupported, "" },
        { "tel:123", Kind::unsupported, "" },
        { "file:///docs/a.md", Kind::unsupported, "" },
        { "notes/a.md#part", Kind::file, "/docs/notes/a.md" },
        { "../a.md?x=1", Kind::file, "/a.md" },
        { "my%20notes.md", Kind::file, "/docs/my notes.md" },
        { " notes/a.md\t", Kind::file, "/docs/notes/a.md" },
        { "#part", Kind::unsupported, "" },
        { "?q", Kind::unsupported, "" },
        { "/abs/a.md", Kind::unsupported, "" },
        { "", Kind::unsupported, "" },
        { "   ", Kind::unsupported, "" },
        { "100%.md", Kind::unsupported, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        LinkTarget target(c.link, document);
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(target.url, c.url);
    }
}

// Dot segments resolve as `realpath -m -s` resolves them (lexically, without the disk), and
// percent sequences decode as the pages' own decodeURIComponent does, failing where it throws.
TEST(LinkTargetTest, AgreesWithRealpathAndTheScriptDecoder)
{
    const std::filesystem::path document = "/docs/deep/b.md";
    // The link with four parent steps climbs past the root from a folder two levels deep; it must
    // stop there and give /a.md.
    for (const char* link : { "./a.md", "x/../a.md", "../../a.md", "../../../../a.md", "a/./b/../c.md", "x//y.md" }) {
        SCOPED_TRACE(link);
        auto expected = peerOutput({ "realpath", "-m", "-s", "/docs/deep/" + std::string(link) });
        // Skipping returns from the whole test, so the decoder comparison below does not run
        // either.
        if (!expected)
            GTEST_SKIP() << "realpath is missing";
        LinkTarget target(link, document);
        EXPECT_EQ(target.url, *expected);
    }
    // "%E2%82%AC" is one complete UTF-8 character, while "%E2%82" breaks off inside it and "%zz"
    // is not hexadecimal; the decoder throws on the last two.
    for (const char* link : { "100%.md", "a%20b.md", "%E2%82%AC.md", "%zz.md", "%E2%82.md", "plain.md" }) {
        SCOPED_TRACE(link);
        // With -e the first extra argument is process.argv[1]. Exit code 3 turns a decoding error
        // into an empty optional from peerOutput.
        auto decoded = peerOutput({ "node", "-e",
            "try { process.stdout.write(decodeURIComponent(process.argv[1])) } catch (e) { process.exit(3) }", link });
        LinkTarget target(link, document);
        if (!decoded) {
            EXPECT_EQ(target.kind, LinkTarget::Kind::unsupported);
            continue;
        }
        EXPECT_EQ(target.kind, LinkTarget::Kind::file);
        EXPECT_EQ(target.url, "/docs/deep/" + *decoded);
    }
}

}
}
