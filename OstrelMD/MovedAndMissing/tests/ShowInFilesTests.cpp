#include <MovedAndMissing/ShowInFiles.h>

#include "../../AppModel/tests/AppModelTestSupport.h"

#include <PlatformKit/MainLoop.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(ShowInFiles, UrisAreEncoded)
{
    EXPECT_EQ(ShowInFiles::fileURI("/home/me/My Notes/a#1.md"), "file:///home/me/My%20Notes/a%231.md");
    EXPECT_EQ(ShowInFiles::folderURI("/home/me/My Notes/a#1.md"), "file:///home/me/My%20Notes");
    EXPECT_EQ(ShowInFiles::fileURI("relative.md"), "");
}

// Without a session bus (or without a file manager on it) the file's folder is opened instead.
TEST(ShowInFiles, FallsBackToOpeningTheFolder)
{
    testing::ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-test-bus");
    std::optional<std::string> opened;
    ShowInFiles::show("/home/me/Notes/a.md", [&](const std::string& uri) { opened = uri; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return opened.has_value(); }));
    EXPECT_EQ(*opened, "file:///home/me/Notes");
}

}
}
