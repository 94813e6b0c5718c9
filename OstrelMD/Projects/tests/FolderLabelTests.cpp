/*
 * Checks how a run of folder names is joined into one label. Up to two names are shown whole; from
 * three on, the first and last remain around an ellipsis, so "a", "b", "c" already loses its "b".
 */
#include <LibraryBrowser/RepeatedNames.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// The short folder text that tells same-named rows of the project tree apart.
TEST(FolderLabelTest, RunsOfFolderNamesBecomeShortLabels)
{
    struct Case {
        std::vector<std::string> run;
        std::string label;
    };
    const Case cases[] = {
        { {}, "" },
        { { "Notes" }, "Notes" },
        { { "Work", "Notes" }, "Work/Notes" },
        { { "a", "b", "c" }, "a/\u2026/c" },
        { { "a", "b", "c", "d" }, "a/\u2026/d" },
        { { "My Notes", "Заметки" }, "My Notes/Заметки" },
    };
    for (const auto& test : cases) {
        // Names the case in a failure message, as all of them share one expectation.
        SCOPED_TRACE(test.label);
        EXPECT_EQ(RepeatedNames::joinedFolders(test.run), test.label);
    }
}

}
}
