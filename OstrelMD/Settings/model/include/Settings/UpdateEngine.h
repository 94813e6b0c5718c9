#pragma once

#include <Settings/AppcastFeed.h>
#include <Settings/UpdateSignature.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/HttpClient.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/Task.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <variant>

namespace ostrel {

// Why an update check or download failed; the message is shown to the user.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What one check found.
struct UpdateCheckReport {
    enum class Kind { found, none, failed };
    Kind kind = Kind::none;
    std::optional<AppcastItem> item;
    // For a failure.
    std::string message;
    bool userInitiated = false;
};

// The application's own update engine: fetches the feed over https (plain http only to
// loopback, redirects only to the same scheme), finds the newest release above the running
// build, and downloads a release only to check its Ed25519 signature before anyone opens it.
// Its two automatic settings and the date of the last check live in the settings; automatic
// checks run on `clock` once a day. Installing is the user's: a verified download is handed
// over, never run. Main thread only.
class UpdateEngine {
public:
    static constexpr std::string_view checksAutomaticallyKey = "updates.checksAutomatically";
    static constexpr std::string_view downloadsAutomaticallyKey = "updates.downloadsAutomatically";
    static constexpr std::string_view lastCheckKey = "updates.lastCheck";
    static constexpr Duration checkInterval = std::chrono::hours(24);
    // The first automatic check waits this long after start, so it never slows the start.
    static constexpr Duration firstCheckDelay = std::chrono::minutes(1);
    // A check or download still running after this long is given up.
    static constexpr Duration checkTimeout = std::chrono::seconds(60);
    static constexpr Duration downloadTimeout = std::chrono::minutes(30);
    static constexpr std::size_t maximumFeedBytes = 1024 * 1024;
    static constexpr std::size_t maximumDownloadBytes = 512 * 1024 * 1024;

    struct Configuration {
        std::string feedURL;
        UpdatePublicKey publicKey {};
        // The running build, compared with the feed's versions.
        std::string currentVersion;
        // Where verified downloads are kept.
        std::filesystem::path downloadFolder;
    };

    // `settings` and `clock` must outlive the engine.
    // Redirects are followed only within the scheme the request began with.
    UpdateEngine(Settings& settings, Clock& clock, HttpClientOptions httpOptions, Configuration configuration);
    ~UpdateEngine();
    UpdateEngine(const UpdateEngine&) = delete;
    UpdateEngine& operator=(const UpdateEngine&) = delete;

    // Starts the automatic schedule.
    void start();
    bool isStarted() const { return m_started; }

    // Started and no check running.
    Observable<bool>& canCheckNow() { return m_canCheck; }
    bool checksAutomatically() const;
    void setChecksAutomatically(bool on);
    bool downloadsAutomatically() const;
    void setDownloadsAutomatically(bool on);
    // Automatic downloads stay off: an update is only ever handed to the user.
    bool allowsAutomaticDownloads() const { return false; }
    std::optional<Date> lastCheck() const;

    // Starts a check now unless one runs or the engine is not started.
    void checkForUpdates(bool userInitiated);
    // Downloads the release, checks its signature and keeps it in the download folder; the
    // file's path. Throws UpdateError (bad signature, transfer failure, timeout).
    Task<std::filesystem::path> download(AppcastItem item);

    // Called after each check.
    std::function<void(const UpdateCheckReport&)> onReport;
    // Called after a change of the automatic settings or of canCheckNow().
    std::function<void()> onChange;

    // Whether `url` may serve updates: https, or http to a loopback host.
    static bool isAllowedURL(std::string_view url);

private:
    void scheduleNextCheck();
    void finishCheck(UpdateCheckReport report);

    Settings& m_settings;
    Clock& m_clock;
    std::shared_ptr<const HttpClient> m_client;
    Configuration m_configuration;
    bool m_started = false;
    Observable<bool> m_canCheck { false };
    std::optional<std::stop_source> m_check;
    Timer m_checkTimeout;
    Timer m_nextCheck;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
