/*
 * Checks how a path becomes a file or folder URI, and what happens when no file manager can be
 * reached. The fallback test points the session bus at a socket that doesn't exist, passes a
 * lambda in place of the real folder opener, and turns the main loop until that lambda has run. It
 * ends with the wording of the failure message.
 */
#include <MovedAndMissing/ShowInFiles.h>

#include <MovedAndMissing/HomePaths.h>

#include "../../AppModel/tests/AppModelTestSupport.h"

#include <PlatformKit/MainLoop.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(ShowInFiles, UrisAreEncoded)
{
    // A raw # would start the URI's fragment and cut the path short, so a#1.md has to come out as
    // a%231.md.
    EXPECT_EQ(ShowInFiles::fileURI("/home/me/My Notes/a#1.md"), "file:///home/me/My%20Notes/a%231.md");
    EXPECT_EQ(ShowInFiles::folderURI("/home/me/My Notes/a#1.md"), "file:///home/me/My%20Notes");
    EXPECT_EQ(ShowInFiles::fileURI("relative.md"), "");
}

// Without a session bus (or without a file manager on it) the file's folder is opened instead;
// when that fails too, the caller is told why, and the person reads which folder.
TEST(ShowInFiles, FallsBackToOpeningTheFolderAndTellsWhenThatFails)
{
    testing::ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-test-bus");
    struct Case {
        const char* what;
        std::optional<std::string> openFails;
        std::optional<std::string> told;
    };
    const Case cases[] = {
        { "the folder opens", std::nullopt, std::nullopt },
        { "nothing opens folders", "No application for folders", "No application for folders" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        std::optional<std::string> opened;
        std::optional<std::string> told;
        ShowInFiles::show("/home/me/Notes/a.md", [&](const std::string& reason) { told = reason; },
            [&](const std::string& uri) {
                opened = uri;
                return test.openFails;
            });
        ASSERT_TRUE(MainLoop::runUntil([&] { return opened.has_value(); }));
        EXPECT_EQ(*opened, "file:///home/me/Notes");
        // The opener has run by now, but its failure may be reported in a later turn. Draining the
        // loop also catches a report in the first case, which expects none.
        MainLoop::runPending();
        EXPECT_EQ(told, test.told);
    }
    std::optional<std::string> told;
    ShowInFiles::show("relative.md", [&](const std::string& reason) { told = reason; });
    EXPECT_TRUE(told) << "a path that names no file is a failure too";

    auto home = homeFolderPath();
    // The folder is named, not the file, and a full stop is added to a reason that lacks one;
    // "Refused." below keeps its single stop.
    EXPECT_EQ(ShowInFiles::failureMessage(home + "/Notes/a.md", "No application for folders"),
        "No file manager could show \u201C~/Notes\u201D. No application for folders.");
    EXPECT_EQ(ShowInFiles::failureMessage("/srv/a.md", "Refused."), "No file manager could show \u201C/srv\u201D. Refused.");
}

}
}
