#include <PlatformKit/XdgPaths.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

using namespace ostrel;
using ostrel::testing::TemporaryFolder;

namespace {

// Sets or clears an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

}

TEST(XdgPaths, HonoursAbsoluteVariablesAndIgnoresOthers)
{
    TemporaryFolder home;
    TemporaryFolder custom;
    ScopedVariable homeVariable("HOME", home.path().string());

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
        auto fallback = home.path() / c.defaultBelowHome / "ostrelmd";
        {
            ScopedVariable variable(c.variable, custom.path().string() + "/");
            EXPECT_EQ(c.getter(), custom.path() / "ostrelmd");
        }
        {
            ScopedVariable variable(c.variable, "relative/place");
            EXPECT_EQ(c.getter(), fallback);
        }
        {
            ScopedVariable variable(c.variable, "");
            EXPECT_EQ(c.getter(), fallback);
        }
        {
            ScopedVariable variable(c.variable, std::nullopt);
            EXPECT_EQ(c.getter(), fallback);
        }
    }
}

TEST(XdgPaths, WithoutHomeUsesThePasswordDatabase)
{
    struct passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_dir)
        GTEST_SKIP() << "no password entry";
    ScopedVariable home("HOME", std::nullopt);
    ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(XdgPaths::homeFolder(), std::filesystem::path(entry->pw_dir).lexically_normal());
    EXPECT_EQ(XdgPaths::configFolder(), XdgPaths::homeFolder() / ".config/ostrelmd");

    ScopedVariable relativeHome("HOME", "not/absolute");
    EXPECT_EQ(XdgPaths::homeFolder(), std::filesystem::path(entry->pw_dir).lexically_normal());
}

TEST(XdgPaths, NothingIsCreated)
{
    TemporaryFolder base;
    ScopedVariable variable("XDG_CACHE_HOME", (base / "cache").string());
    EXPECT_EQ(XdgPaths::cacheFolder(), base / "cache/ostrelmd");
    EXPECT_FALSE(std::filesystem::exists(base / "cache"));
}
