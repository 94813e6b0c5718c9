#pragma once

#include <FileAccessKit/ScopeLease.h>
#include <PlatformKit/Clock.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

class FolderReturnWatch;
class InotifyChannel;
struct InotifyEvent;

// Follows one file and calls its owner on the main loop once the file has changed and then stayed quiet
// for `debounce`. Watches the file and its folder (for the file's name), so a save that renames a new
// file over it, or deletes and recreates it, is followed; a folder that goes is waited for from the
// nearest folder above it, so the file is followed again once its folder is made again. Reports only when the file's inode, size or
// modification time differ from the last report (a permissions change is no change). Main thread only;
// never fails: a file that cannot be watched yet is tried again at every check.
class FileWatcher {
public:
    FileWatcher(std::filesystem::path url, std::filesystem::path scopeURL, Duration debounce,
        std::function<void()> onChange, Clock& clock = Clock::system());
    // Stops watching.
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Takes a lease on the scope URL and the file's current state, then watches. No effect when watching.
    void start();
    // Stops watching and drops a pending check; may be called when not watching.
    void stop();

    bool isWatching() const { return m_watching; }
    // How many times onChange has been called.
    int reported() const { return m_reported; }
    const std::filesystem::path& url() const { return m_url; }

private:
    struct Signature {
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t seconds = 0;
        std::int64_t nanoseconds = 0;
        friend bool operator==(const Signature&, const Signature&) = default;
    };
    static std::optional<Signature> signatureOf(const std::filesystem::path& path);

    void armFile();
    void armFolder();
    void receive(const std::vector<InotifyEvent>& events);
    void scheduleCheck(bool rearm);
    void check();

    std::filesystem::path m_url;
    std::filesystem::path m_scopeURL;
    Duration m_debounce;
    std::function<void()> m_onChange;
    Clock& m_clock;
    std::unique_ptr<InotifyChannel> m_channel;
    std::unique_ptr<FolderReturnWatch> m_folderReturn;
    int m_fileWatch = -1;
    int m_folderWatch = -1;
    std::optional<ScopeLease> m_lease;
    std::optional<Signature> m_lastSignature;
    int m_reported = 0;
    bool m_watching = false;
    // Last, so a pending check is cancelled before anything it uses goes away.
    Timer m_pending;
};

}
