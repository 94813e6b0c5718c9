/*
 * Checks the folder lines that tell documents of the same name apart. Every item gets a random id,
 * and RepeatedNames::folders returns a map from id to line, in which an item that needs no line is
 * absent. Names are compared with their case, so "Notes.md" and "notes.md" do not count as
 * repeated.
 */
#include <LibraryBrowser/RepeatedNames.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(RepeatedNames, FolderLines)
{
    struct Case {
        const char* name;
        // An absent or empty path, or a file directly under the root, has no folder to name and
        // gets no line. Its namesake at /x/n.md still gets "x".
        std::vector<std::pair<std::string, std::optional<std::string>>> items;
        // A line starts at the nearest folder and reaches upwards until it differs: "Work" twice
        // becomes "a/Work" and "b/Work". Folders between the first and last shrink to an ellipsis,
        // so /a/x/y gives "a/…/y". Equal paths never differ and reach the top, as in
        // "Users/…/Work".
        std::vector<std::optional<std::string>> lines;
    } cases[] = {
        { "different folders", { { "notes.md", "/Users/a/Work/notes.md" }, { "notes.md", "/Users/a/Home/notes.md" } }, { "Work", "Home" } },
        { "same folder name", { { "notes.md", "/Users/a/Work/notes.md" }, { "notes.md", "/Users/b/Work/notes.md" } }, { "a/Work", "b/Work" } },
        { "shortened", { { "notes.md", "/a/x/y/notes.md" }, { "notes.md", "/b/x/y/notes.md" } }, { "a/\u2026/y", "b/\u2026/y" } },
        { "whole folder", { { "n.md", "/x/Work/n.md" }, { "n.md", "/y/Work/n.md" } }, { "x/Work", "y/Work" } },
        { "same path", { { "notes.md", "/Users/a/Work/notes.md" }, { "notes.md", "/Users/a/Work/notes.md" } },
            { "Users/\u2026/Work", "Users/\u2026/Work" } },
        { "unique name", { { "a.md", "/x/a.md" }, { "b.md", "/x/b.md" } }, { std::nullopt, std::nullopt } },
        { "no folder", { { "n.md", std::nullopt }, { "n.md", "" }, { "n.md", "/n.md" }, { "n.md", "/x/n.md" } },
            { std::nullopt, std::nullopt, std::nullopt, "x" } },
        { "case counts", { { "Notes.md", "/x/Notes.md" }, { "notes.md", "/y/notes.md" } }, { std::nullopt, std::nullopt } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::vector<RepeatedNames::Item> items;
        for (const auto& [name, path] : testCase.items)
            items.push_back({ Uuid::random(), name, path });
        auto lines = RepeatedNames::folders(items);
        for (std::size_t index = 0; index < items.size(); ++index) {
            auto found = lines.find(items[index].id);
            std::optional<std::string> line = found == lines.end() ? std::nullopt : std::optional(found->second);
            EXPECT_EQ(line, testCase.lines[index]) << index;
        }
    }
}

}
}
