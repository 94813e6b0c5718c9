/*
 * Checks a line diff that reports which lines of the new text were added or changed, and that
 * moves a reading position from the old text to the new. Fixed tables give the expected ranges and
 * anchors for short texts and for edits within a long one. Further tests probe the edit budget,
 * compare counts with the diff program on random texts and run a comparison in the background.
 * Ranges are zero-based, half-open and refer to the new text, so a pure removal within the budget
 * marks nothing.
 */
#include <RenderKit/LineDiff.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <glib.h>

#include <random>
#include <sstream>

using namespace ostrel;

namespace {

// Puts line feeds between the lines and none at the end, so a caller that wants a final line feed
// adds it.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t index = 0; index < lines.size(); ++index) {
        if (index)
            text += '\n';
        text += lines[index];
    }
    return text;
}

}

TEST(LineDiff, RangesAndAnchors)
{
    struct Case {
        const char* name;
        std::string oldText;
        std::string newText;
        std::optional<ReaderAnchor> anchor;
        std::vector<LineRange> ranges;
        std::optional<ReaderAnchor> movedAnchor;
    } cases[] = {
        { "equal", "a\nb", "a\nb", ReaderAnchor { 1, 0.5 }, {}, ReaderAnchor { 1, 0.5 } },
        { "appended line", "a\nb\nc", "a\nb\nc\nd", std::nullopt, { { 3, 4 } }, std::nullopt },
        { "changed in place", "a\nb\nc", "a\nB\nc", ReaderAnchor { 1, 0.4 }, { { 1, 2 } }, ReaderAnchor { 1, 0 } },
        { "removed line, anchor after", "a\nb\nc", "a\nc", ReaderAnchor { 2, 0.3 }, {}, ReaderAnchor { 1, 0.3 } },
        { "removed line, anchor on it", "a\nb\nc", "a\nc", ReaderAnchor { 1, 0.3 }, {}, ReaderAnchor { 1, 0 } },
        { "two changes", "a\nx\nb\ny", "a\nX\nb\nY", ReaderAnchor { 2, 0.6 }, { { 1, 2 }, { 3, 4 } },
            ReaderAnchor { 2, 0.6 } },
        { "anchor before the change", "a\nb\nc", "a\nb\nC", ReaderAnchor { 0, 0.2 }, { { 2, 3 } }, ReaderAnchor { 0, 0.2 } },
        { "inserted block shifts what follows", "a\nz", "a\nn1\nn2\nz", ReaderAnchor { 1, 0.5 }, { { 1, 3 } },
            ReaderAnchor { 3, 0.5 } },
        { "line feeds against CRLF", "a\nb\n", "a\r\nb\r\n", std::nullopt, {}, std::nullopt },
        { "lone CR does not end a line", "a\rb", "a\nb", std::nullopt, { { 0, 2 } }, std::nullopt },
        { "canonically equivalent", "caf\xC3\xA9", "cafe\xCC\x81", std::nullopt, {}, std::nullopt },
        { "empty text is one empty line", "", "\n", std::nullopt, { { 1, 2 } }, std::nullopt },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto result = LineDiff::compare(entry.oldText, entry.newText, entry.anchor);
        EXPECT_EQ(result.changedLines, entry.ranges);
        EXPECT_EQ(result.anchor, entry.movedAnchor);
        EXPECT_FALSE(result.overBudget);
    }
}

// Edits inside a long text, whose lines before and after are alike in both versions.
TEST(LineDiff, EditsBetweenLongAlikeEnds)
{
    std::vector<std::string> lines;
    for (int index = 0; index < 400; ++index)
        lines.push_back("line " + std::to_string(index));
    // With the final line feed the text has 401 lines, the last one empty at index 400.
    const std::string base = joined(lines) + "\n";
    // Replaces one line of a copy. A line feed inside the replacement makes two lines of it and
    // moves the later ones down by one, which is why an anchor at 300 then goes to 301.
    auto edited = [&](int line, const std::string& with) {
        auto copy = lines;
        copy[std::size_t(line)] = with;
        return joined(copy) + "\n";
    };
    struct Case {
        const char* name;
        std::string newText;
        std::optional<ReaderAnchor> anchor;
        std::vector<LineRange> ranges;
        std::optional<ReaderAnchor> movedAnchor;
    } cases[] = {
        { "character typed, anchor after", edited(200, "line 200x"), ReaderAnchor { 300, 0.5 }, { { 200, 201 } },
            ReaderAnchor { 300, 0.5 } },
        { "character typed, anchor on it", edited(200, "line 20"), ReaderAnchor { 200, 0.5 }, { { 200, 201 } },
            ReaderAnchor { 200, 0 } },
        { "line broken in two", edited(200, "line\n200"), ReaderAnchor { 300, 0.5 }, { { 200, 202 } },
            ReaderAnchor { 301, 0.5 } },
        { "line removed", edited(200, "line 201"), ReaderAnchor { 300, 0.5 }, { { 200, 201 } }, ReaderAnchor { 300, 0.5 } },
        { "the next line given twice", edited(200, "line 201\nline 201"), ReaderAnchor { 300, 0.5 }, { { 200, 202 } },
            ReaderAnchor { 301, 0.5 } },
        { "a line put in before its twin", edited(200, "line 200\nline 200"), ReaderAnchor { 100, 0.5 }, { { 201, 202 } },
            ReaderAnchor { 100, 0.5 } },
        { "first line", edited(0, "LINE 0"), ReaderAnchor { 0, 0.5 }, { { 0, 1 } }, ReaderAnchor { 0, 0 } },
        { "last line", edited(399, "line 399 and more"), ReaderAnchor { 399, 0.5 }, { { 399, 400 } }, ReaderAnchor { 399, 0 } },
        { "final line feed taken away", joined(lines), ReaderAnchor { 399, 0.5 }, {}, ReaderAnchor { 399, 0.5 } },
        { "CRLF at the change", edited(200, "line 200\r"), std::nullopt, {}, std::nullopt },
        { "composed alike", edited(200, "caf\xC3\xA9"), std::nullopt, { { 200, 201 } }, std::nullopt },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto result = LineDiff::compare(base, entry.newText, entry.anchor);
        EXPECT_EQ(result.changedLines, entry.ranges);
        EXPECT_EQ(result.anchor, entry.movedAnchor);
        EXPECT_FALSE(result.overBudget);
    }
    // Typed at the end of a long text, where the ends alike hold no line break: only what was typed
    // is marked, as when the whole texts are compared.
    struct AtEnd {
        const char* name;
        std::string oldText;
        std::string newText;
        std::vector<LineRange> ranges;
    } atEnd[] = {
        { "typed on the last line", joined(lines), joined(lines) + " more", { { 399, 400 } } },
        { "typed after the final line feed", base, base + "more", { { 400, 401 } } },
        { "a line typed after the final line feed", base, base + "more\nand more", { { 400, 402 } } },
        { "typing taken back after the final line feed", base + "more", base, { { 400, 401 } } },
        { "the final line feed typed", joined(lines), base, { { 400, 401 } } },
    };
    for (const auto& entry : atEnd) {
        SCOPED_TRACE(entry.name);
        auto result = LineDiff::compare(entry.oldText, entry.newText, ReaderAnchor { 100, 0.5 });
        EXPECT_EQ(result.changedLines, entry.ranges);
        EXPECT_EQ(result.anchor, (ReaderAnchor { 100, 0.5 }));
    }
    // Canonically equivalent versions of a line in the middle are no change.
    EXPECT_EQ(LineDiff::compare(edited(200, "caf\xC3\xA9"), edited(200, "cafe\xCC\x81")).changedLines, std::vector<LineRange> {});
}

TEST(LineDiff, BudgetBoundary)
{
    auto numbered = [](const char* prefix, int count) {
        std::vector<std::string> lines;
        for (int index = 0; index < count; ++index)
            lines.push_back(prefix + std::to_string(index));
        return lines;
    };
    // Wraps the numbered lines in a head and a tail common to both versions. The prefixes differ
    // between old and new, so no line in between matches and the edits are the removals plus the
    // insertions.
    auto build = [&](const char* prefix, int count) {
        auto lines = numbered(prefix, count);
        lines.insert(lines.begin(), "head");
        lines.push_back("tail");
        return joined(lines);
    };

    // 3000 removals and 3000 insertions are 6000 edits, still within the budget.
    auto inBudget = LineDiff::compare(build("old", 3000), build("new", 3000), ReaderAnchor { 10, 0.5 });
    EXPECT_FALSE(inBudget.overBudget);
    EXPECT_EQ(inBudget.changedLines, (std::vector<LineRange> { { 1, 3001 } }));

    auto over = LineDiff::compare(build("old", 3000), build("new", 3001), ReaderAnchor { 10, 0.5 });
    EXPECT_TRUE(over.overBudget);
    EXPECT_EQ(over.changedLines, (std::vector<LineRange> { { 1, 3002 } }));
    // An anchor within that stretch goes to its start.
    EXPECT_EQ(over.anchor, (ReaderAnchor { 1, 0 }));

    auto afterMiddle = LineDiff::compare(build("old", 3000), build("new", 3001), ReaderAnchor { 3001, 0.5 });
    EXPECT_EQ(afterMiddle.anchor, (ReaderAnchor { 3002, 0.5 }));

    auto deletionsOnly = LineDiff::compare(build("old", 6001), build("x", 0));
    EXPECT_TRUE(deletionsOnly.overBudget);
    EXPECT_EQ(deletionsOnly.changedLines, (std::vector<LineRange> { { 1, 2 } }));
}

// The number of inserted lines of a shortest edit script is fixed by the texts, so it must match
// what diff --minimal reports.
TEST(LineDiff, AgreesWithDiffMinimal)
{
    ostrel::testing::TemporaryFolder folder;
    // The fixed seed gives the same generator output on each run, so a failing round can be
    // repeated.
    std::mt19937 random(20261216);
    // Few distinct lines make for many repeats and so many ways to match them. The upper bound 5
    // below goes with the six entries here.
    const char* alphabet[] = { "a", "b", "c", "d", "", "e f" };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        auto make = [&] {
            std::vector<std::string> lines(std::uniform_int_distribution<int>(0, 40)(random));
            for (auto& line : lines)
                line = alphabet[std::uniform_int_distribution<int>(0, 5)(random)];
            return lines;
        };
        auto oldLines = make();
        auto newLines = make();
        // Both texts end in a line feed so that diff and we see the same lines.
        std::string oldText = joined(oldLines) + "\n";
        std::string newText = joined(newLines) + "\n";
        auto oldPath = folder.write("old.txt", oldText);
        auto newPath = folder.write("new.txt", newText);

        const char* argv[] = { "diff", "--minimal", oldPath.c_str(), newPath.c_str(), nullptr };
        gchar* output = nullptr;
        GError* error = nullptr;
        gint status = 0;
        // Success here means that diff could be run. Its exit status is no measure, since diff
        // exits with 1 when the files differ.
        ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
            nullptr, nullptr, &output, nullptr, &status, &error));
        std::istringstream lines(output ? output : "");
        g_free(output);
        int added = 0;
        // diff puts "> " before a line it takes as inserted, including the new side of a changed
        // line.
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("> "))
                ++added;

        auto result = LineDiff::compare(oldText, newText);
        int marked = 0;
        for (auto range : result.changedLines) {
            EXPECT_LT(range.lower, range.upper);
            // The upper end is exclusive, so { 1, 3 } adds 2.
            marked += range.upper - range.lower;
        }
        EXPECT_EQ(marked, added) << "old:\n" << oldText << "new:\n" << newText;
    }
}

TEST(LineDiff, InBackground)
{
    std::optional<Outcome<LineDiffResult>> outcome;
    // The result arrives through a callback, so it goes into an optional, and the main loop is run
    // until that is filled.
    startDetached(LineDiff::compareInBackground("a\nb\nc", "a\nB\nc", ReaderAnchor { 1, 0.5 }),
        [&](Outcome<LineDiffResult> result) { outcome.emplace(std::move(result)); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }));
    auto result = std::move(*outcome).value();
    EXPECT_EQ(result.changedLines, (std::vector<LineRange> { { 1, 2 } }));
    EXPECT_EQ(result.anchor, (ReaderAnchor { 1, 0 }));
}
