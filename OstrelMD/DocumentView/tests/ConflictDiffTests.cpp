/*
 * Checks how two texts, mine and the one on disk, are split into lines and which lines are marked
 * as changed. Fixed cases pin the splitting, the marks and the indexes. A randomized test then
 * compares the number of marked lines with what the diff program reports for the same pair. Counts
 * are compared rather than positions, because two texts can have several shortest edit scripts.
 */
#include <DocumentView/ConflictDiff.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>
#include <glib.h>

#include <fstream>
#include <random>
#include <sstream>

namespace ostrel {
namespace {

std::vector<bool> marks(const std::vector<ConflictDiff::Line>& lines)
{
    std::vector<bool> changed;
    for (const auto& line : lines)
        changed.push_back(line.changed);
    return changed;
}

int markedCount(const ConflictDiff& diff)
{
    int count = 0;
    for (const auto& line : diff.mine)
        count += line.changed;
    for (const auto& line : diff.theirs)
        count += line.changed;
    return count;
}

TEST(ConflictDiffTest, SplitsAtLineFeedsAndCarriageReturnLineFeedPairs)
{
    struct Case {
        const char* text;
        std::vector<std::string_view> lines;
    };
    // A text with n line feeds gives n + 1 lines, so the empty text is one empty line. A single
    // carriage return right before the feed goes with it; others stay in the line, as in a\r\r\n,
    // whose first line is a\r.
    const Case cases[] = {
        { "", { "" } },
        { "a", { "a" } },
        { "a\n", { "a", "" } },
        { "a\n\nb", { "a", "", "b" } },
        { "a\r\nb\r\n", { "a", "b", "" } },
        { "a\rb\n", { "a\rb", "" } },
        { "a\r\r\n", { "a\r", "" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ConflictDiff::splitLines(c.text), c.lines);
    }
}

TEST(ConflictDiffTest, MarksRemovedLinesInMineAndInsertedLinesInTheirs)
{
    struct Case {
        const char* name;
        const char* mine;
        const char* theirs;
        std::vector<bool> mineMarks;
        std::vector<bool> theirsMarks;
    };
    // The empty line after a final line feed has its own mark, so a\nb\n needs three. An edited
    // line counts as removed and inserted and is marked on both sides. For the unreadable file,
    // theirs is one empty line that matches nothing in mine.
    const Case cases[] = {
        { "identical", "a\nb\n", "a\nb\n", { false, false, false }, { false, false, false } },
        { "inserted on disk", "a\nc", "a\nb\nc", { false, false }, { false, true, false } },
        { "deleted on disk", "a\nb\nc", "a\nc", { false, true, false }, { false, false } },
        { "edited line", "a\nb\nc", "a\nB\nc", { false, true, false }, { false, true, false } },
        { "line endings only", "a\nb\n", "a\r\nb\r\n", { false, false, false }, { false, false, false } },
        { "unreadable file", "a\nb", "", { true, true }, { true } },
        { "both empty", "", "", { false }, { false } },
        { "all different", "a\nb", "c\nd\ne", { true, true }, { true, true, true } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConflictDiff diff(c.mine, c.theirs);
        EXPECT_EQ(marks(diff.mine), c.mineMarks);
        EXPECT_EQ(marks(diff.theirs), c.theirsMarks);
    }
}

TEST(ConflictDiffTest, KeepsEveryLineWithItsIndexAndText)
{
    ConflictDiff diff("one\ntwo", "one\r\n\r\nthree");
    ASSERT_EQ(diff.mine.size(), 2u);
    EXPECT_EQ(diff.mine[1], (ConflictDiff::Line { 1, "two", true }));
    ASSERT_EQ(diff.theirs.size(), 3u);
    EXPECT_EQ(diff.theirs[0], (ConflictDiff::Line { 0, "one", false }));
    EXPECT_EQ(diff.theirs[1], (ConflictDiff::Line { 1, "", true }));
    EXPECT_EQ(diff.theirs[2], (ConflictDiff::Line { 2, "three", true }));
}

// GNU diff --minimal finds a shortest script too: the number of lines it removes and adds is
// the number of marked lines.
int minimalDiffEdits(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::string left = a.string();
    std::string right = b.string();
    const char* argv[] = { "diff", "--minimal", left.c_str(), right.c_str(), nullptr };
    gchar* output = nullptr;
    gint status = 0;
    GError* error = nullptr;
    // A true result means that diff ran. Its exit status is 1 when the files differ, an ordinary
    // answer here.
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &output,
            nullptr, &status, &error)) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return -1;
    }
    std::istringstream lines(output);
    g_free(output);
    int edits = 0;
    // Changed lines start with < or >; hunk headers such as 2c2 and the --- between the halves do
    // not count.
    for (std::string line; std::getline(lines, line);)
        edits += !line.empty() && (line[0] == '<' || line[0] == '>');
    return edits;
}

TEST(ConflictDiffTest, MarksAsManyLinesAsAMinimalDiffOnRandomPairs)
{
    testing::TemporaryFolder folder;
    std::mt19937 random(20261216);
    // Five letters make repeated lines common. Each text is empty or ends in a line feed, so both
    // sides split with a final empty line; these two match and add no mark that diff would not
    // count.
    auto randomText = [&](int lines) {
        std::string text;
        for (int index = 0; index < lines; ++index)
            text += std::string(1, static_cast<char>('a' + random() % 5)) + "\n";
        return text;
    };
    for (int round = 0; round < 150; ++round) {
        std::string mine = randomText(static_cast<int>(random() % 40));
        // Half the pairs are edits of each other, half unrelated.
        std::string theirs;
        if (round % 2 == 0) {
            std::istringstream lines(mine);
            for (std::string line; std::getline(lines, line);) {
                // Of the six rolls, 0 drops the line, 1 puts a random letter in its place, 2 keeps
                // it and adds a line after it, and 3 to 5 keep it.
                auto roll = random() % 6;
                if (roll == 0)
                    continue;
                theirs += (roll == 1 ? std::string(1, static_cast<char>('a' + random() % 5)) : line) + "\n";
                if (roll == 2)
                    theirs += randomText(1);
            }
        } else {
            theirs = randomText(static_cast<int>(random() % 40));
        }
        SCOPED_TRACE(::testing::Message() << "mine:\n" << mine << "theirs:\n" << theirs);
        // The unnamed streams close at the end of their statements, so both files are complete
        // before diff reads them.
        std::ofstream(folder / "mine") << mine;
        std::ofstream(folder / "theirs") << theirs;
        EXPECT_EQ(markedCount(ConflictDiff(mine, theirs)), minimalDiffEdits(folder / "mine", folder / "theirs"));
    }
}

}
}
