#include <MovedAndMissing/HomePaths.h>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace ostrel {
namespace {

TEST(HomePaths, AbbreviatesOnlyTheHomeFolderAndBelow)
{
    struct Case {
        const char* path;
        const char* expected;
    };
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

TEST(HomePaths, HomeFolderComesFromTheUserDatabase)
{
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(homeFolderPath(), entry->pw_dir);
    EXPECT_EQ(&homeFolderPath(), &homeFolderPath());
}

TEST(HomePaths, TildeAbbreviationFollowsTheProcessHome)
{
    const char* old = std::getenv("HOME");
    std::string saved = old ? old : "";
    ::setenv("HOME", "/srv/person/", 1);
    EXPECT_EQ(tildeAbbreviatedPath("/srv/person/Notes/Plans"), "~/Notes/Plans");
    EXPECT_EQ(tildeAbbreviatedPath("/srv/personal"), "/srv/personal");
    ::setenv("HOME", "/", 1);
    EXPECT_EQ(tildeAbbreviatedPath("/srv"), "/srv");
    if (old)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST(HomePaths, ParentPathDropsTheLastComponent)
{
    EXPECT_EQ(parentPath("/home/me/Notes/a.md"), "/home/me/Notes");
    EXPECT_EQ(parentPath("/a.md"), "/");
    EXPECT_EQ(parentPath("a.md"), "");
}

}
}
