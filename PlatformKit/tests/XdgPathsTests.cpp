/*
 * Checks how the XDG folder getters choose between an environment variable, the home folder and
 * the password database. The variables are changed through scoped objects while the getters are
 * called again and again, so a getter that kept its first answer would fail. A variable that is
 * relative, empty or unset must lead to the same default below home. Asking for a folder must
 * leave the disk as it was.
 */
#include <PlatformKit/XdgPaths.h>

#include <PlatformKitTesting/ScopedEnvironment.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

using namespace ostrel;
using ostrel::testing::ScopedEnvironment;
using ostrel::testing::TemporaryFolder;

TEST(XdgPaths, HonoursAbsoluteVariablesAndIgnoresOthers)
{
    TemporaryFolder home;
    TemporaryFolder custom;
    ScopedEnvironment homeVariable("HOME", home.path().string());

    using Getter = std::filesystem::path (*)();
    struct Case {
        const char* variable;
        Getter getter;
        const char* defaultBelowHome;
    };
    const Case cases[] = {
        { "XDG_DATA_HOME", &XdgPaths::dataFolder, ".local/share" },
        { "XDG_CACHE_HOME", &XdgPaths::cacheFolder, ".cache" },
        { "XDG_CONFIG_HOME", &XdgPaths::configFolder, ".config" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        // With HOME at /tmp/h, the data folder falls back to /tmp/h/.local/share/ostrelmd.
        auto fallback = home.path() / c.defaultBelowHome / "ostrelmd";
        {
            // The trailing slash must make no difference: /tmp/c/ gives /tmp/c/ostrelmd.
            ScopedEnvironment variable(c.variable, custom.path().string() + "/");
            EXPECT_EQ(c.getter(), custom.path() / "ostrelmd");
        }
        {
            ScopedEnvironment variable(c.variable, "relative/place");
            EXPECT_EQ(c.getter(), fallback);
        }
        {
            ScopedEnvironment variable(c.variable, "");
            EXPECT_EQ(c.getter(), fallback);
        }
        {
            ScopedEnvironment variable(c.variable, nullptr);
            EXPECT_EQ(c.getter(), fallback);
        }
    }
}

TEST(XdgPaths, WithoutHomeUsesThePasswordDatabase)
{
    struct passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_dir)
        GTEST_SKIP() << "no password entry";
    ScopedEnvironment home("HOME", nullptr);
    // Cleared too, since a value from the user's session would win over the default checked below.
    ScopedEnvironment config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(XdgPaths::homeFolder(), std::filesystem::path(entry->pw_dir).lexically_normal());
    EXPECT_EQ(XdgPaths::configFolder(), XdgPaths::homeFolder() / ".config/ostrelmd");

    ScopedEnvironment relativeHome("HOME", "not/absolute");
    EXPECT_EQ(XdgPaths::homeFolder(), std::filesystem::path(entry->pw_dir).lexically_normal());
}

TEST(XdgPaths, NothingIsCreated)
{
    TemporaryFolder base;
    ScopedEnvironment variable("XDG_CACHE_HOME", (base / "cache").string());
    EXPECT_EQ(XdgPaths::cacheFolder(), base / "cache/ostrelmd");
    // Looks at the parent, so creating either level would be noticed.
    EXPECT_FALSE(std::filesystem::exists(base / "cache"));
}
