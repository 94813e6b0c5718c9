#pragma once

#include <FileAccessKit/ScopeLease.h>
#include <PlatformKit/Clock.h>
#include <PlatformKit/WorkerPool.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

class FolderReturnWatch;
class InotifyChannel;
struct InotifyEvent;
namespace treewalk {
struct ListingRound;
struct TreeSnapshot;
}

// What changed in a watched tree since the last report.
struct FolderChange {
    // Absolute paths of everything that was created, changed, removed or renamed.
    std::set<std::string> paths;
    // Old path to new path, for renames whose two halves were both seen inside the tree.
    std::map<std::string, std::string> renames;

    friend bool operator==(const FolderChange&, const FolderChange&) = default;
};

// Follows a whole folder tree and reports, on the main loop, what changed once the tree has been quiet
// for `debounce` (every batch of notices restarts the quiet period; a report is made even when every
// notice was dropped). Watches every folder of the tree, adding folders as they appear and dropping
// them as they go; a folder (the root too) that could not be read is watched, and reported with
// everything in it, once it can be. A root that goes is waited for from the nearest folder above
// it; a folder made (or moved) there again is watched as the tree, and reported with everything in
// it. A lost-notice overflow reports the root itself. If the system's limit on watches is reached, the watcher logs it
// and falls back to comparing the tree every `pollInterval`.
//
// Looking through the tree (to watch its folders, to report what a new folder holds, to compare it
// when polling) runs on `pool`, a round of folders at a time, with the results applied on the main
// loop a share at a time; a report waits for the contents of new folders. Main thread only; never
// fails: a root that cannot be watched leaves isWatching() false.
class FolderWatcher {
public:
    static constexpr Duration pollInterval = std::chrono::seconds(5);

    FolderWatcher(std::filesystem::path url, std::filesystem::path scopeURL, Duration debounce,
        std::function<void(const FolderChange&)> onChange, Clock& clock = Clock::system(),
        WorkerPool& pool = WorkerPool::shared());
    // Stops watching.
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Takes a lease on the scope URL and watches the tree. No effect when already watching.
    void start();
    // Stops watching and drops everything collected, and the results of work still on the pool;
    // may be called when not watching.
    void stop();

    bool isWatching() const { return m_watching; }
    // True once the watch limit forced periodic comparison.
    bool isPolling() const { return m_polling; }
    // True while a look through the tree is on the pool or its results are on their way.
    bool isWalking() const { return m_walksRunning > 0 || m_snapshotRunning || !m_incoming.empty(); }
    const std::filesystem::path& url() const { return m_url; }

    // Lets tests reach the watch limit without exhausting the system's.
    void limitWatchesForTesting(size_t limit) { m_watchLimit = limit; }

private:
    struct Walk;

    void receive(const std::vector<InotifyEvent>& events);
    int watchFolder(const std::filesystem::path& path);
    void watchTree(const std::filesystem::path& folder, bool reportContents);
    void continueWalk(const std::shared_ptr<Walk>& walk);
    void applyListing(Walk& walk, treewalk::ListingRound round);
    void watchSome(const std::shared_ptr<Walk>& walk);
    void finishWalk(const Walk& walk);
    void takeIn(std::set<std::string> paths);
    void mergeSome();
    void releaseHeldReport();
    void forgetTree(const std::string& folder);
    void moveTree(const std::string& from, const std::string& to);
    void noteRename(std::uint32_t cookie, const std::string& path);
    void followRootAgain();
    void waitForRootAccess();
    void followRootReadable();
    // Whether a folder is at the path on the root's device, where walks go.
    bool onTreeDevice(const std::string& path) const;
    void restartQuietPeriod();
    void flush();
    void fallBackToPolling();
    void poll();
    void takeSnapshot();
    void applySnapshot(std::shared_ptr<const treewalk::TreeSnapshot> snapshot, std::set<std::string> changed);

    std::filesystem::path m_url;
    std::filesystem::path m_scopeURL;
    Duration m_debounce;
    std::function<void(const FolderChange&)> m_onChange;
    Clock& m_clock;
    WorkerPool& m_pool;
    std::optional<ScopeLease> m_lease;
    FolderChange m_waiting;
    // Paths found by looks through the tree, still to be merged into m_waiting a share at a time.
    std::deque<std::set<std::string>> m_incoming;
    std::map<std::uint32_t, std::string> m_renameStarts;
    std::unique_ptr<InotifyChannel> m_channel;
    std::unique_ptr<FolderReturnWatch> m_rootReturn;
    // On the folder above a root that could not be watched for want of permission.
    int m_accessWatch = -1;
    std::map<int, std::string> m_folderOfWatch;
    std::map<std::string, int> m_watchOfFolder;
    size_t m_watchLimit = std::numeric_limits<size_t>::max();
    // The root's device: walks do not leave it.
    std::uint64_t m_device = 0;
    // The last comparison's; with its job while one runs.
    std::shared_ptr<const treewalk::TreeSnapshot> m_snapshot;
    // Stopped by stop(): the pool's results for this watcher are then never delivered.
    std::stop_source m_background;
    int m_walksRunning = 0;
    int m_reportingWalksRunning = 0;
    bool m_flushAfterWalks = false;
    bool m_snapshotRunning = false;
    // Set once the first snapshot is in: the tree is compared from then on, no longer watched.
    bool m_compared = false;
    bool m_watching = false;
    bool m_polling = false;
    // Last, so pending timers are cancelled before anything they use goes away.
    Timer m_pending;
    Timer m_pollTimer;
};

}
