#include <PlatformKit/Settings.h>

#include "AtomicWriteHooks.h"

#include <PlatformKit/FileError.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/ScopedEnvironment.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace ostrel;
using namespace std::chrono_literals;
using ostrel::testing::TemporaryFolder;

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsTest : public ::testing::Test {
protected:
    std::filesystem::path settingsFile() const { return m_folder / "config/ostrelmd/settings.ini"; }
    std::unique_ptr<Settings> makeSettings() { return std::make_unique<Settings>(m_clock, settingsFile()); }

    TemporaryFolder m_folder;
    VirtualClock m_clock;
};

}

TEST_F(SettingsTest, TypedValuesRoundTripThroughTheFile)
{
    const std::vector<std::string> awkwardList = { "plain", "semi;colon", "", "back\\slash", "line\nbreak",
        " spaced ", "ünïcödé", "[brackets]=equals#hash" };
    {
        auto settings = makeSettings();
        EXPECT_TRUE(settings->boolValue("files.autosave", true));
        EXPECT_EQ(settings->intValue("history.keepVersions", 30), 30);
        EXPECT_EQ(settings->stringValue("appearance.theme", "system"), "system");
        EXPECT_EQ(settings->stringListValue("library.recentSearches", { "x" }), std::vector<std::string>({ "x" }));
        EXPECT_FALSE(settings->contains("files.autosave"));

        settings->setBool("files.autosave", false);
        settings->setInt("history.keepVersions", -9007199254740993);
        settings->setDouble("appearance.fontSize", 0.1 + 0.2);
        settings->setString("appearance.theme", "dark\nmode; [x]=y ");
        settings->setStringList("library.recentSearches", awkwardList);
        settings->setStringList("library.empty", {});
        settings->setStringList("library.oneEmpty", { "" });
        settings->setString("ostrelmd.window.mode", "split");
    }
    ASSERT_TRUE(std::filesystem::exists(settingsFile()));
    auto settings = makeSettings();
    EXPECT_TRUE(settings->contains("files.autosave"));
    EXPECT_FALSE(settings->boolValue("files.autosave", true));
    EXPECT_EQ(settings->intValue("history.keepVersions", 0), -9007199254740993);
    EXPECT_EQ(settings->doubleValue("appearance.fontSize", 0), 0.1 + 0.2);
    EXPECT_EQ(settings->stringValue("appearance.theme", ""), "dark\nmode; [x]=y ");
    EXPECT_EQ(settings->stringListValue("library.recentSearches"), awkwardList);
    EXPECT_EQ(settings->stringListValue("library.empty", { "default" }), std::vector<std::string>());
    EXPECT_EQ(settings->stringListValue("library.oneEmpty"), std::vector<std::string>({ "" }));
    EXPECT_EQ(settings->stringValue("ostrelmd.window.mode", ""), "split");

    settings->remove("appearance.theme");
    EXPECT_EQ(settings->stringValue("appearance.theme", "system"), "system");
}

TEST_F(SettingsTest, ValuesOfTheWrongTypeReadAsTheDefault)
{
    std::filesystem::create_directories(settingsFile().parent_path());
    std::ofstream(settingsFile()) << "[Settings]\n"
                                     "number=12abc\nflag=maybe\nratio=fast\ntext=plain\nhuge=99999999999999999999\n";
    auto settings = makeSettings();
    EXPECT_EQ(settings->intValue("number", 5), 5);
    EXPECT_TRUE(settings->boolValue("flag", true));
    EXPECT_EQ(settings->doubleValue("ratio", 1.5), 1.5);
    EXPECT_EQ(settings->intValue("text", 7), 7);
    EXPECT_EQ(settings->intValue("huge", 7), 7);
    EXPECT_EQ(settings->stringValue("text", ""), "plain");
}

TEST_F(SettingsTest, TextIsKeptValidUtf8AndKeysAreChecked)
{
    auto settings = makeSettings();
    settings->setString("name", "ok\xff\xfe" "end");
    EXPECT_EQ(settings->stringValue("name", ""), "ok\xef\xbf\xbd\xef\xbf\xbd" "end");
    settings->setString("cut", std::string("before\0after", 12));
    EXPECT_EQ(settings->stringValue("cut", ""), "before");

    for (const char* key : { "", "has space", "x=y", "group[de]", "new\nline", "#comment" }) {
        SCOPED_TRACE(key);
        EXPECT_THROW(settings->setBool(key, true), std::invalid_argument);
        EXPECT_THROW((void)settings->boolValue(key, true), std::invalid_argument);
        EXPECT_THROW((void)settings->observe(key, [](std::string_view) {}), std::invalid_argument);
    }
}

TEST_F(SettingsTest, NotifiesEveryListenerOfRealChanges)
{
    auto settings = makeSettings();
    std::vector<std::string> themeCalls;
    std::vector<std::string> allCalls;
    auto theme = settings->observe("appearance.theme", [&](std::string_view key) { themeCalls.emplace_back(key); });
    auto all = settings->observeAll([&](std::string_view key) { allCalls.emplace_back(key); });
    // A second window observing the same key.
    int secondWindowCalls = 0;
    auto second = settings->observe("appearance.theme", [&](std::string_view) { ++secondWindowCalls; });

    settings->setString("appearance.theme", "dark");
    settings->setString("appearance.theme", "dark");
    settings->setBool("files.autosave", true);
    settings->setBool("files.autosave", true);
    settings->remove("appearance.theme");
    settings->remove("appearance.theme");

    EXPECT_EQ(themeCalls, std::vector<std::string>({ "appearance.theme", "appearance.theme" }));
    EXPECT_EQ(allCalls, std::vector<std::string>({ "appearance.theme", "files.autosave", "appearance.theme" }));
    EXPECT_EQ(secondWindowCalls, 2);

    second = Subscription();
    theme.reset();
    settings->setString("appearance.theme", "light");
    EXPECT_EQ(themeCalls.size(), 2u);
    EXPECT_EQ(secondWindowCalls, 2);
    EXPECT_EQ(allCalls.size(), 4u);
}

TEST_F(SettingsTest, ListenersMayChangeListenersAndSettings)
{
    auto settings = makeSettings();
    std::vector<std::string> calls;
    Subscription later;
    Subscription cancelledByFirst;
    auto first = settings->observeAll([&](std::string_view key) {
        calls.push_back("first:" + std::string(key));
        cancelledByFirst.reset();
        if (key == "a")
            settings->setString("b", "from listener");
    });
    cancelledByFirst = settings->observeAll([&](std::string_view) { calls.push_back("cancelled"); });
    bool added = false;
    auto adding = settings->observe("a", [&](std::string_view) {
        if (!std::exchange(added, true))
            later = settings->observe("a", [&](std::string_view) { calls.push_back("later"); });
    });

    settings->setString("a", "1");
    EXPECT_EQ(calls, std::vector<std::string>({ "first:a", "first:b" }));
    EXPECT_EQ(settings->stringValue("b", ""), "from listener");
    calls.clear();
    settings->setString("a", "2");
    EXPECT_EQ(calls, std::vector<std::string>({ "first:a", "later" }));

    // A subscription that outlives its settings store is harmless.
    Subscription survivor = settings->observeAll([](std::string_view) {});
    settings.reset();
    survivor.reset();
}

TEST_F(SettingsTest, WritesAreDebounced)
{
    auto settings = makeSettings();
    settings->setString("editor.text", "a");
    m_clock.advance(999ms);
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    settings->setString("editor.text", "ab");
    m_clock.advance(999ms);
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    m_clock.advance(1ms);
    EXPECT_TRUE(std::filesystem::exists(settingsFile()));
    EXPECT_FALSE(settings->hasUnsavedChanges());
    EXPECT_EQ(m_clock.pendingTimerCount(), 0u);

    // Changes without pause are still written within ten delays.
    std::filesystem::remove(settingsFile());
    for (int i = 0; i < 19; ++i) {
        settings->setInt("editor.count", i);
        m_clock.advance(500ms);
    }
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    settings->setInt("editor.count", 19);
    m_clock.advance(500ms);
    ASSERT_TRUE(std::filesystem::exists(settingsFile()));

    // Setting an unchanged value schedules nothing.
    settings->setInt("editor.count", 19);
    EXPECT_EQ(m_clock.pendingTimerCount(), 0u);
}

TEST_F(SettingsTest, FlushAndDestructionWriteAtOnce)
{
    auto settings = makeSettings();
    settings->setString("appearance.theme", "dark");
    settings->flush();
    EXPECT_EQ(m_clock.pendingTimerCount(), 0u);
    EXPECT_NE(readFile(settingsFile()).find("appearance.theme=dark"), std::string::npos);

    settings->setString("appearance.theme", "light");
    settings.reset();
    EXPECT_NE(readFile(settingsFile()).find("appearance.theme=light"), std::string::npos);
    // Nothing is left behind beside the file.
    auto entries = std::distance(std::filesystem::directory_iterator(settingsFile().parent_path()),
        std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
}

TEST_F(SettingsTest, BadFilesGiveDefaultsAndStayUntilAValueIsSet)
{
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        { "malformed", "[Settings\nappearance.theme=dark\n" },
        { "binary", std::string("\0\x01\x02[Settings]\n", 14) },
        { "not UTF-8", "[Settings]\nappearance.theme=\xff\xfe\n" },
        { "too large", "[Settings]\nappearance.theme=dark\n# " + std::string(2 * 1024 * 1024, 'x') + "\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        std::filesystem::create_directories(settingsFile().parent_path());
        std::ofstream(settingsFile(), std::ios::binary) << c.contents;
        {
            auto settings = makeSettings();
            EXPECT_EQ(settings->stringValue("appearance.theme", "system"), "system");
            settings->flush();
            m_clock.advance(1h);
        }
        EXPECT_EQ(readFile(settingsFile()), c.contents);

        {
            auto settings = makeSettings();
            settings->setString("appearance.theme", "dark");
        }
        auto settings = makeSettings();
        EXPECT_EQ(settings->stringValue("appearance.theme", "system"), "dark");
    }
}

TEST_F(SettingsTest, FailedWritesStayPendingAndAreLogged)
{
    // A folder where the file should be: the rename cannot replace it.
    std::filesystem::create_directories(settingsFile());
    LogCapture capture;
    {
        auto settings = makeSettings();
        settings->setBool("files.autosave", false);
        EXPECT_THROW(settings->flush(), FileError);
        EXPECT_TRUE(settings->hasUnsavedChanges());
        // The next change tries again, from the timer, which logs the failure.
        settings->setInt("history.keepVersions", 3);
        m_clock.advance(2s);
        EXPECT_TRUE(capture.contains("Settings could not be saved"));
        EXPECT_FALSE(settings->boolValue("files.autosave", true));

        std::filesystem::remove(settingsFile());
        capture.clear();
    }
    EXPECT_FALSE(capture.contains("could not be saved"));
    auto settings = makeSettings();
    EXPECT_FALSE(settings->boolValue("files.autosave", true));
    EXPECT_EQ(settings->intValue("history.keepVersions", 0), 3);
    // No temporary files were left by the failed attempts.
    auto entries = std::distance(std::filesystem::directory_iterator(settingsFile().parent_path()),
        std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
}

TEST_F(SettingsTest, DefaultFileFollowsXdgConfigHome)
{
    ostrel::testing::ScopedEnvironment configHome("XDG_CONFIG_HOME", m_folder.path());
    EXPECT_EQ(Settings::defaultFile(), m_folder / "ostrelmd/settings.ini");
}

TEST_F(SettingsTest, KilledWriterLeavesTheOldFileWhole)
{
    {
        auto settings = makeSettings();
        settings->setString("appearance.theme", "old");
    }
    const std::string oldContents = readFile(settingsFile());

    struct Case {
        const char* name;
        bool killBeforeRename;
    };
    const Case cases[] = { { "in the middle of writing", false }, { "between write and rename", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AtomicWriteHooks hooks;
            auto die = [] { ::kill(::getpid(), SIGKILL); };
            if (c.killBeforeRename)
                hooks.beforeRename = die;
            else
                hooks.afterPartialWrite = die;
            writeFileAtomically(settingsFile(), "[Settings]\nappearance.theme=new\n" + std::string(100000, '#'), 0600,
                &hooks);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);

        EXPECT_EQ(readFile(settingsFile()), oldContents);
        auto settings = makeSettings();
        EXPECT_EQ(settings->stringValue("appearance.theme", ""), "old");
    }

    // The next successful write clears what the killed writers left behind.
    auto names = [&] {
        std::vector<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(settingsFile().parent_path()))
            result.push_back(entry.path().filename().string());
        return result;
    };
    EXPECT_EQ(names().size(), 3u);
    auto settings = makeSettings();
    settings->setString("appearance.theme", "new");
    settings->flush();
    EXPECT_EQ(names(), std::vector<std::string>({ "settings.ini" }));
}

TEST_F(SettingsTest, WriterKilledAtAnyMomentLeavesAWholeFile)
{
    constexpr std::size_t kValueSize = 200000;
    for (int round = 1; round <= 6; ++round) {
        SCOPED_TRACE(round);
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            VirtualClock clock;
            Settings settings(clock, settingsFile());
            for (int i = 0;; ++i) {
                // Each version is one letter repeated, so a torn file shows as a mix.
                settings.setString("big", std::string(kValueSize, static_cast<char>('a' + i % 26)));
                settings.setInt("version", i);
                settings.flush();
                char done = 1;
                if (::write(pipeEnds[1], &done, 1) != 1)
                    ::_exit(1);
            }
        }
        ::close(pipeEnds[1]);
        // Let the child finish `round` writes, then kill it wherever it is in the next one.
        for (int i = 0; i < round; ++i) {
            char done = 0;
            ASSERT_EQ(::read(pipeEnds[0], &done, 1), 1);
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(pipeEnds[0]);

        auto settings = makeSettings();
        std::string big = settings->stringValue("big", "");
        ASSERT_EQ(big.size(), kValueSize);
        EXPECT_EQ(std::count(big.begin(), big.end(), big.front()), static_cast<long>(kValueSize));
        std::int64_t version = settings->intValue("version", -1);
        EXPECT_GE(version, round - 1);
        EXPECT_EQ(big.front(), static_cast<char>('a' + version % 26));
    }

}
