#pragma once

#include <Settings/BuildInfo.h>
#include <Settings/InstallLocation.h>
#include <Settings/UpdateEngine.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/HttpClient.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Settings.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The application's one software-update object: decides at creation whether updating runs in
// this build (a well-formed signing key, not a test run), forms the feed URL, starts the engine
// and mirrors its settings and check results as observable values for the update controls.
// Main thread only.
class AppUpdater {
public:
    // The environment variable whose presence marks a test run.
    static constexpr const char* testRunVariable = "XCTestConfigurationFilePath";

    struct Inputs {
        const InfoDictionary& info;
        bool underTests;
        Settings& settings;
        Clock& clock;
        HttpClientOptions httpOptions;
        std::filesystem::path downloadFolder;
    };

    // The inputs' references must outlive the updater.
    explicit AppUpdater(Inputs inputs);
    AppUpdater(const AppUpdater&) = delete;
    AppUpdater& operator=(const AppUpdater&) = delete;

    // The non-empty "OstrelMDUpdateFeed" entry.
    static std::optional<std::string> feedBase(const InfoDictionary& info);
    // Not under tests, a non-empty dictionary, and a signing key that is strict base64 of 32 bytes.
    static bool canRun(const InfoDictionary& info, bool underTests);
    // The feed entry taken whole, else "<service URL>/api/public/updates/<product>/linux"; empty
    // without either, or when the address is neither https nor http to loopback.
    static std::optional<std::string> feedURL(const InfoDictionary& info);
    static bool runsUnderTests();

    bool isRunning() const { return m_isRunning; }
    const std::optional<std::string>& feed() const { return m_feedURL; }

    Observable<bool> canCheck { false };
    Observable<bool> checksAutomatically { false };
    Observable<bool> downloadsAutomatically { false };
    Observable<bool> allowsAutomaticDownloads { true };
    Observable<std::optional<Date>> lastCheck;
    Observable<std::optional<std::string>> available;
    Observable<bool> upToDate { false };

    // Copies the engine's values; nothing when updating does not run.
    void refresh();
    // Writes the setting when updating runs and the value differs, then refreshes.
    void setChecksAutomatically(bool on);
    void setDownloadsAutomatically(bool on);
    // A check the user asked for; its report goes to `onUserReport`.
    void checkForUpdates();
    // The release the last check found.
    const std::optional<AppcastItem>& foundItem() const { return m_foundItem; }
    // Present only when updating runs.
    UpdateEngine* engine() { return m_engine.get(); }

    // The one-line status: not running, misplaced, available, never checked, up to date, checked.
    std::string statusText(std::optional<InstallLocationProblem> misplaced, const char* locale = nullptr) const;
    // The note under the update settings: how updates reach this copy.
    std::string_view settingsFooter(std::optional<InstallLocationProblem> misplaced) const;

    std::function<void(const UpdateCheckReport&)> onUserReport;

private:
    void report(const UpdateCheckReport& report);

    Clock& m_clock;
    bool m_isRunning = false;
    std::optional<std::string> m_feedURL;
    std::optional<AppcastItem> m_foundItem;
    std::unique_ptr<UpdateEngine> m_engine;
};

}
