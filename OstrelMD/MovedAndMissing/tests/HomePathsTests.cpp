/*
 * Checks how paths are shortened against the home folder and cut to their parent. The home folder
 * is either passed in or set through HOME, and the second way is followed through the search, the
 * folder line and the notice text, so that they agree on one home.
 */
#include <MovedAndMissing/HomePaths.h>

#include <MovedAndMissing/PathLink.h>
#include <PlatformKitTesting/ScopedEnvironment.h>
#include <ProjectKit/MissingSearch.h>
#include <ProjectKit/Notice.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(HomePaths, AbbreviatesOnlyTheHomeFolderAndBelow)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    // "/home/meg" begins with the same letters as "/home/me" but is another folder, so a plain
    // prefix test would fail here; "/home/Me" fixes that case matters.
    const Case cases[] = {
        { "/home/me", "~" },
        { "/home/me/Notes/Plans", "~/Notes/Plans" },
        { "/media/me/Disk", "/media/me/Disk" },
        { "/home/meg", "/home/meg" },
        { "/home/meg/a.md", "/home/meg/a.md" },
        { "/home/Me/Notes", "/home/Me/Notes" },
        { "/home", "/home" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(abbreviatedPath(test.path, "/home/me"), test.expected);
    }
}

TEST(HomePaths, TheHomeFolderIsTheProcessHomeEverywhere)
{
    // $HOME unlike the user database: every text that shortens a path, and the search, go by $HOME.
    testing::ScopedEnvironment home("HOME", "/srv/person/");
    // The slash at the end of HOME is dropped.
    EXPECT_EQ(homeFolderPath(), "/srv/person");
    EXPECT_EQ(MissingSearch::homeDirectory(), "/srv/person");
    EXPECT_EQ(tildeAbbreviatedPath("/srv/person/Notes/Plans"), "~/Notes/Plans");
    EXPECT_EQ(tildeAbbreviatedPath("/srv/personal"), "/srv/personal");
    MissingFolder gone;
    gone.folder = "/srv/person/Notes/Old";
    EXPECT_EQ(PathLink::folderGoneLine(gone, homeFolderPath()), "Its folder, ~/Notes/Old, is gone too.");
    Notice moved;
    moved.kind = Notice::Kind::moved;
    moved.newPath = "/srv/person/Notes/a.md";
    // Without an argument the message has to use the process home, so it equals the one given that
    // home by name.
    EXPECT_EQ(moved.message(), moved.message("/srv/person"));

    // The root is no home to shorten against.
    testing::ScopedEnvironment root("HOME", "/");
    EXPECT_EQ(homeFolderPath(), "");
    EXPECT_EQ(tildeAbbreviatedPath("/srv"), "/srv");
}

TEST(HomePaths, ParentPathDropsTheLastComponent)
{
    EXPECT_EQ(parentPath("/home/me/Notes/a.md"), "/home/me/Notes");
    EXPECT_EQ(parentPath("/a.md"), "/");
    EXPECT_EQ(parentPath("a.md"), "");
}

}
}
