/*
 * Checks how the matches found for missing documents are sorted into relinks and three counts. The
 * input is the matches by document, the names of the missing documents and the paths the library
 * already holds. The names decide who is counted, so a document with no entry in the matches still
 * shows up as not found. Further tests fix the order of the relinks and the comparison of paths,
 * with real files and a symlink where the disk matters.
 */
#include <MovedAndMissing/LocateAllResult.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

SearchMatch content(const std::string& path)
{
    return SearchMatch { .path = path, .reason = SearchMatch::Reason::sameContent, .modified = {}, .size = {} };
}
SearchMatch sameName(const std::string& path)
{
    return SearchMatch { .path = path, .reason = SearchMatch::Reason::sameName, .modified = {}, .size = {} };
}

// The ids are random, so their order in a map differs from run to run; an expected order has to
// come from the names.
struct Documents {
    Uuid a = Uuid::random();
    Uuid b = Uuid::random();
    Uuid c = Uuid::random();
};

TEST(LocateAllResult, SureMatchRule)
{
    Documents d;
    struct Case {
        const char* what;
        std::map<Uuid, std::vector<SearchMatch>> matches;
        std::set<std::string> library;
        std::vector<Uuid> relinked;
        std::int64_t copies, nameOnly, notFound;
    };
    // In the first case a and b each have a file of their own and c has none: two relinks, one not
    // found. In the fifth, a's single same-content match is enough although other files share its
    // name, and b, with only a name match, adds one to nameOnly without contesting "/x/a.md".
    const Case cases[] = {
        { "one sure match each", { { d.a, { content("/x/a.md") } }, { d.b, { content("/x/b.md") } } }, {},
            { d.a, d.b }, 0, 0, 1 },
        { "two documents claim one file", { { d.a, { content("/x/same.md") } }, { d.b, { content("/x/same.md") } } },
            {}, {}, 2, 0, 1 },
        { "already in the library", { { d.a, { content("/x/a.md") } } }, { "/x/a.md" }, {}, 1, 0, 2 },
        { "several same-content files", { { d.a, { content("/x/a.md"), content("/y/a.md") } } }, {}, {}, 1, 0, 2 },
        { "same-name matches neither block nor claim",
            { { d.a, { content("/x/a.md"), sameName("/y/a.md"), sameName("/z/a.md") } },
                { d.b, { sameName("/x/a.md") } } },
            {}, { d.a }, 0, 1, 1 },
        { "nothing found", {}, {}, {}, 0, 0, 3 },
    };
    const std::map<Uuid, std::string> names { { d.a, "a.md" }, { d.b, "b.md" }, { d.c, "c.md" } };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        auto result = LocateAllResult::make(test.matches, names, test.library);
        std::vector<Uuid> relinked;
        for (const auto& relink : result.relinks)
            relinked.push_back(relink.pointer);
        EXPECT_EQ(relinked, test.relinked);
        EXPECT_EQ(result.copies, test.copies);
        EXPECT_EQ(result.nameOnly, test.nameOnly);
        EXPECT_EQ(result.notFound, test.notFound);
        // Each of the three documents lands in exactly one group; the fifth case gives 1 relink +
        // 0 copies + 1 by name + 1 not found.
        EXPECT_EQ(std::int64_t(result.relinks.size()) + result.copies + result.nameOnly + result.notFound, 3);
    }
}

TEST(LocateAllResult, RelinksAreOrderedByNameInCodePointOrder)
{
    Documents d;
    auto result = LocateAllResult::make(
        { { d.a, { content("/x/b.md") } }, { d.b, { content("/x/A.md") } }, { d.c, { content("/x/a.md") } } },
        { { d.a, "b.md" }, { d.b, "A.md" }, { d.c, "a.md" } }, {});
    ASSERT_EQ(result.relinks.size(), 3u);
    // "A" (65) comes before "a" (97) and "b" (98) by code point; an order that ignores case would
    // not tell the first two apart.
    EXPECT_EQ(result.relinks[0].name, "A.md");
    EXPECT_EQ(result.relinks[1].name, "a.md");
    EXPECT_EQ(result.relinks[2].name, "b.md");
    EXPECT_EQ(result.relinks[0], (LocateAllResult::Relink { d.b, "A.md", "/x/A.md" }));
}

// One file reached through a link or with ".." in its path is still one file.
TEST(LocateAllResult, PathsAreComparedNormalised)
{
    testing::TemporaryFolder folder;
    auto real = folder.write("real/notes/a.md", "alpha");
    fs::create_directory_symlink(folder / "real", folder / "link");
    auto throughLink = (folder / "link/notes/a.md").string();
    auto withDots = (folder / "real/notes/../notes/a.md").string();
    Documents d;
    const std::map<Uuid, std::string> one { { d.a, "a.md" } };

    // The file belongs to d.c under its real path, while the match for d.a reaches it through the
    // link.
    auto library = normalizedPaths({ { d.c, real.string() } });
    auto known = LocateAllResult::make({ { d.a, { content(throughLink) } } }, one, library);
    EXPECT_TRUE(known.relinks.empty());
    EXPECT_EQ(known.copies, 1);

    const std::map<Uuid, std::string> two { { d.a, "a.md" }, { d.b, "a.md" } };
    // Two spellings of one file are one file claimed by two documents, so both count as copies and
    // neither is relinked.
    auto claimed = LocateAllResult::make(
        { { d.a, { content(throughLink) } }, { d.b, { content(withDots) } } }, two, {});
    EXPECT_TRUE(claimed.relinks.empty());
    EXPECT_EQ(claimed.copies, 2);

    // A file the library does not hold is still relinked, under the path the search gave.
    auto fresh = LocateAllResult::make({ { d.a, { content(throughLink) } } }, one, {});
    ASSERT_EQ(fresh.relinks.size(), 1u);
    EXPECT_EQ(fresh.relinks[0].path, throughLink);
}

TEST(LocateAllResult, NormalisedPathOfAMissingFileStaysLexical)
{
    // With no such folder on disk, "at/.." cancels out by text alone.
    EXPECT_EQ(normalizedPath("/nowhere/at/../all/x.md"), "/nowhere/all/x.md");
}

}
}
