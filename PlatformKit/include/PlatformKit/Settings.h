#pragma once

#include <PlatformKit/Clock.h>
#include <PlatformKit/Subscription.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GKeyFile GKeyFile;

namespace ostrel {

// The user's settings: typed values under dotted keys ("appearance.theme", "files.autosave"),
// each read with the default of the code that reads it. Stored in a GLib key file, written
// atomically a moment after the last change (so typing does not rewrite the file per
// keystroke), at the latest after ten write delays, on flush() and on destruction.
// A missing, unreadable or malformed file gives every key its default and is left as it is
// until a value is set. A stored value of the wrong type also reads as the default.
// Keys are letters, digits, '.', '_' and '-'; any other key throws std::invalid_argument.
// Text is UTF-8 (invalid sequences are replaced) and ends at a NUL character. Main thread only.
class Settings {
public:
    using Listener = std::function<void(std::string_view key)>;

    // `file` is usually defaultFile(). Writes are scheduled on `clock`, which must outlive
    // this object.
    Settings(Clock& clock, std::filesystem::path file,
        Duration writeDelay = std::chrono::seconds(1));
    // Writes pending changes; a failure is logged.
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // $XDG_CONFIG_HOME/ostrelmd/settings.ini.
    static std::filesystem::path defaultFile();

    const std::filesystem::path& file() const { return m_file; }
    bool contains(std::string_view key) const;

    bool boolValue(std::string_view key, bool defaultValue) const;
    std::int64_t intValue(std::string_view key, std::int64_t defaultValue) const;
    double doubleValue(std::string_view key, double defaultValue) const;
    std::string stringValue(std::string_view key, std::string_view defaultValue) const;
    std::vector<std::string> stringListValue(std::string_view key,
        const std::vector<std::string>& defaultValue = {}) const;

    // Setting a key to the value it already holds changes nothing and notifies no one.
    void setBool(std::string_view key, bool value);
    void setInt(std::string_view key, std::int64_t value);
    void setDouble(std::string_view key, double value);
    void setString(std::string_view key, std::string_view value);
    void setStringList(std::string_view key, const std::vector<std::string>& value);
    // Back to the reader's default.
    void remove(std::string_view key);

    // Calls `listener` with the key after each change of `key`, or of any key. Listeners run
    // on the main thread, in the order they were added, and may add or cancel listeners and
    // change settings.
    // The listener stays registered while the returned Subscription lives.
    Subscription observe(std::string_view key, Listener listener);
    Subscription observeAll(Listener listener);

    bool hasUnsavedChanges() const { return m_dirty; }
    // Writes pending changes now (creating the folder). Throws FileError; the changes then
    // stay pending.
    void flush();

private:
    struct KeyFileDeleter {
        void operator()(GKeyFile* keyFile) const;
    };

    void load();
    std::optional<std::string> rawValue(std::string_view key) const;
    void changed(std::string_view key, const std::optional<std::string>& before);
    void scheduleWrite();
    void writeFromTimer();
    void removeStaleTemporaryFiles() const;
    Subscription addListener(std::string key, Listener listener);

    Clock& m_clock;
    std::filesystem::path m_file;
    Duration m_writeDelay;
    std::unique_ptr<GKeyFile, KeyFileDeleter> m_keyFile;
    struct Listeners;
    std::shared_ptr<Listeners> m_listeners;
    bool m_dirty = false;
    std::optional<Instant> m_dirtySince;
    Timer m_writeTimer;
};

}
