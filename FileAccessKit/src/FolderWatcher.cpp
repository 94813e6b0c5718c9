#include <FileAccessKit/FolderWatcher.h>

#include "FolderReturnWatchPrivate.h"
#include "InotifyChannelPrivate.h"
#include "PathsPrivate.h"
#include "TreeWalkPrivate.h"

#include <FileAccessKit/ScopeManager.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/MainLoop.h>

#include <cerrno>
#include <deque>
#include <sys/inotify.h>
#include <sys/stat.h>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t treeFolderMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// What one round of a walk lists on a worker, and how many watches the main loop adds at a go: each
// share of the work the main loop does stays short however the tree is made.
constexpr size_t foldersPerRound = 256;
constexpr size_t watchesPerDispatch = 64;
// How many found paths the main loop merges into a report at a go.
constexpr size_t pathsPerDispatch = 2048;
// A report with more paths than this is freed on a worker: freeing tens of thousands of strings is
// felt on the main loop.
constexpr size_t pathsFreedInPlace = 4096;

// The keys of `map` that are `folder` or lie beneath it. Sorting puts "a b" between "a" and "a/x", so
// the two are looked up apart.
template<typename Map>
std::vector<typename Map::key_type> keysInTree(const Map& map, const std::string& folder)
{
    std::vector<typename Map::key_type> keys;
    if (map.count(folder))
        keys.push_back(folder);
    auto prefix = folder == "/" ? folder : folder + "/";
    for (auto it = map.lower_bound(prefix); it != map.end() && it->first.starts_with(prefix); ++it)
        keys.push_back(it->first);
    return keys;
}

// Moves the entries `folder` was listed with in `entries` to where the folder is now, or drops them
// when it has left the tree (`now` is null).
void retakeEntries(std::set<std::string>& entries, const std::string& folder, const std::string* now)
{
    auto prefix = treewalk::joined(folder, "");
    std::vector<std::string> names;
    auto it = entries.lower_bound(prefix);
    while (it != entries.end() && it->starts_with(prefix)) {
        if (it->find('/', prefix.size()) != std::string::npos) {
            ++it;
            continue;
        }
        names.push_back(it->substr(prefix.size()));
        it = entries.erase(it);
    }
    if (now) {
        for (const auto& name : names)
            entries.insert(treewalk::joined(*now, name));
    }
}

}

// One walk of a part of the tree: its folders are listed on a worker, a round at a time, each after
// its own watch is in place, so nothing made in it meanwhile goes unseen.
struct FolderWatcher::Walk {
    struct FolderToWatch {
        int parentWatch = -1;
        std::string name;
    };
    bool reportContents = false;
    size_t budget = treewalk::maximumEntriesPerWalk;
    // Found by a listing, not watched yet.
    std::deque<FolderToWatch> toWatch;
    // Watched, not listed yet.
    std::deque<treewalk::FolderToList> toList;
};

FolderWatcher::FolderWatcher(fs::path url, fs::path scopeURL, Duration debounce,
    std::function<void(const FolderChange&)> onChange, Clock& clock, WorkerPool& pool)
    : m_url(std::move(url))
    , m_scopeURL(std::move(scopeURL))
    , m_debounce(debounce)
    , m_onChange(std::move(onChange))
    , m_clock(clock)
    , m_pool(pool)
{
    m_url = paths::normalized(m_url);
}

FolderWatcher::~FolderWatcher()
{
    stop();
}

void FolderWatcher::start()
{
    if (m_watching)
        return;
    m_lease.reset();
    m_lease.emplace(ScopeManager::shared().acquire(m_scopeURL));
    struct stat status;
    if (::stat(m_url.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return;
    m_watching = true;
    m_device = status.st_dev;
    m_channel = std::make_unique<InotifyChannel>([this](std::vector<InotifyEvent> events) { receive(events); });
    m_rootReturn = std::make_unique<FolderReturnWatch>(*m_channel, m_url);
    if (!m_channel->isOpen()) {
        fallBackToPolling();
        return;
    }
    watchTree(m_url, false);
    if (!m_watchOfFolder.count(m_url.string()))
        waitForRootAccess();
}

void FolderWatcher::waitForRootAccess()
{
    // A root that may not be read cannot be watched itself: the folder above it says when its
    // permissions change.
    if (m_accessWatch < 0 && m_channel)
        m_accessWatch = m_channel->addWatch(m_url.parent_path(), IN_ATTRIB | IN_ONLYDIR);
}

void FolderWatcher::stop()
{
    // Work still on a worker finishes unheard: its results are never delivered.
    m_background.request_stop();
    m_background = std::stop_source();
    m_walksRunning = 0;
    m_reportingWalksRunning = 0;
    m_flushAfterWalks = false;
    m_snapshotRunning = false;
    m_compared = false;
    m_pending.cancel();
    m_pollTimer.cancel();
    m_waiting = {};
    m_incoming.clear();
    m_renameStarts.clear();
    m_rootReturn.reset();
    m_channel.reset();
    m_accessWatch = -1;
    m_folderOfWatch.clear();
    m_watchOfFolder.clear();
    m_snapshot.reset();
    m_lease.reset();
    m_watching = false;
    m_polling = false;
}

int FolderWatcher::watchFolder(const fs::path& path)
{
    if (!m_channel || m_polling)
        return -1;
    if (m_folderOfWatch.size() >= m_watchLimit) {
        fallBackToPolling();
        return -1;
    }
    int watch = m_channel->addWatch(path, treeFolderMask | (path == m_url ? 0 : IN_DONT_FOLLOW));
    if (watch < 0) {
        if (errno == ENOSPC)
            fallBackToPolling();
        return -1; // unreadable or already gone: skip it
    }
    auto text = path.string();
    if (auto old = m_folderOfWatch.find(watch); old != m_folderOfWatch.end())
        m_watchOfFolder.erase(old->second);
    m_folderOfWatch[watch] = text;
    m_watchOfFolder[text] = watch;
    return watch;
}

void FolderWatcher::watchTree(const fs::path& folder, bool reportContents)
{
    int watch = watchFolder(folder);
    if (watch < 0)
        return;
    auto walk = std::make_shared<Walk>();
    walk->reportContents = reportContents;
    walk->toList.push_back({ watch, folder.string() });
    ++m_walksRunning;
    if (reportContents)
        ++m_reportingWalksRunning;
    continueWalk(walk);
}

void FolderWatcher::continueWalk(const std::shared_ptr<Walk>& walk)
{
    if (m_polling) {
        finishWalk(*walk);
        return;
    }
    if (!walk->toWatch.empty()) {
        watchSome(walk);
        return;
    }
    if (walk->toList.empty() || walk->budget == 0) {
        finishWalk(*walk);
        return;
    }
    // The batch stays at the front of the queue until its round is back: a round may end early.
    auto count = std::min(walk->toList.size(), foldersPerRound);
    std::vector<treewalk::FolderToList> batch(walk->toList.begin(), walk->toList.begin() + static_cast<long>(count));
    m_pool.run(
        [batch = std::move(batch), device = m_device, budget = walk->budget, withOthers = walk->reportContents](
            std::stop_token stop) { return treewalk::listFolders(batch, device, budget, withOthers, stop); },
        [this, walk, count](Outcome<treewalk::ListingRound> outcome) {
            auto listed = outcome.hasValue() ? std::min(outcome.value().folders.size(), count) : count;
            walk->toList.erase(walk->toList.begin(), walk->toList.begin() + static_cast<long>(listed));
            if (outcome.hasValue())
                applyListing(*walk, std::move(outcome).value());
            continueWalk(walk);
        },
        m_background.get_token());
}

void FolderWatcher::applyListing(Walk& walk, treewalk::ListingRound round)
{
    walk.budget -= std::min(walk.budget, round.entriesSeen);
    for (auto& listed : round.folders) {
        // The folder may have been renamed (its watch follows it) or have left the tree meanwhile.
        auto current = m_folderOfWatch.find(listed.watch);
        bool moved = current == m_folderOfWatch.end() || current->second != listed.path;
        if (moved && walk.reportContents)
            retakeEntries(round.entries, listed.path, current == m_folderOfWatch.end() ? nullptr : &current->second);
        if (current == m_folderOfWatch.end())
            continue;
        if (!listed.listed) {
            if (moved)
                walk.toList.push_back({ listed.watch, current->second });
            continue;
        }
        for (auto& name : listed.folders)
            walk.toWatch.push_back({ listed.watch, std::move(name) });
    }
    if (walk.reportContents)
        takeIn(std::move(round.entries));
}

void FolderWatcher::takeIn(std::set<std::string> paths)
{
    if (paths.empty())
        return;
    bool merging = !m_incoming.empty();
    m_incoming.push_back(std::move(paths));
    if (!merging)
        mergeSome();
}

void FolderWatcher::mergeSome()
{
    size_t merged = 0;
    while (!m_incoming.empty() && merged < pathsPerDispatch) {
        auto& paths = m_incoming.front();
        // A union either way round: the smaller set is the one taken apart.
        if (paths.size() > m_waiting.paths.size())
            paths.swap(m_waiting.paths);
        // In order, each after the one before: mostly where the hint says.
        auto hint = m_waiting.paths.begin();
        while (!paths.empty() && merged < pathsPerDispatch) {
            hint = std::next(m_waiting.paths.insert(hint, paths.extract(paths.begin())));
            ++merged;
        }
        if (paths.empty())
            m_incoming.pop_front();
    }
    if (m_incoming.empty()) {
        releaseHeldReport();
        return;
    }
    // After redraws and input: the window stays drawn while a large tree is taken in.
    MainLoop::post(
        [this, stop = m_background.get_token()] {
            if (!stop.stop_requested())
                mergeSome();
        },
        MainLoop::Priority::idle);
}

void FolderWatcher::watchSome(const std::shared_ptr<Walk>& walk)
{
    for (size_t added = 0; added < watchesPerDispatch && !walk->toWatch.empty() && !m_polling; ++added) {
        auto [parentWatch, name] = std::move(walk->toWatch.front());
        walk->toWatch.pop_front();
        // By its folder's watch, which follows the folder if it was renamed meanwhile.
        auto parent = m_folderOfWatch.find(parentWatch);
        if (parent == m_folderOfWatch.end())
            continue;
        auto path = fs::path(parent->second) / name;
        if (int watch = watchFolder(path); watch >= 0)
            walk->toList.push_back({ watch, path.string() });
    }
    if (walk->toWatch.empty() || m_polling) {
        continueWalk(walk);
        return;
    }
    // Many folders at once: let the loop serve others between shares.
    MainLoop::post([this, walk, stop = m_background.get_token()] {
        if (!stop.stop_requested())
            continueWalk(walk);
    });
}

void FolderWatcher::finishWalk(const Walk& walk)
{
    --m_walksRunning;
    if (walk.reportContents)
        --m_reportingWalksRunning;
    releaseHeldReport();
}

void FolderWatcher::releaseHeldReport()
{
    // A report held back for what walks would find goes out after another quiet period.
    if (m_reportingWalksRunning == 0 && m_incoming.empty() && m_flushAfterWalks) {
        m_flushAfterWalks = false;
        restartQuietPeriod();
    }
}

void FolderWatcher::forgetTree(const std::string& folder)
{
    for (const auto& path : keysInTree(m_watchOfFolder, folder)) {
        int watch = m_watchOfFolder[path];
        if (m_channel)
            m_channel->removeWatch(watch);
        m_folderOfWatch.erase(watch);
        m_watchOfFolder.erase(path);
    }
}

void FolderWatcher::moveTree(const std::string& from, const std::string& to)
{
    std::vector<std::pair<std::string, int>> moved;
    for (const auto& path : keysInTree(m_watchOfFolder, from)) {
        moved.emplace_back(to + path.substr(from.size()), m_watchOfFolder[path]);
        m_watchOfFolder.erase(path);
    }
    for (auto& [path, watch] : moved) {
        m_folderOfWatch[watch] = path;
        m_watchOfFolder[path] = watch;
    }
}

void FolderWatcher::noteRename(std::uint32_t cookie, const std::string& path)
{
    // The kernel gives both halves of a rename one cookie: the first half is the old path.
    auto it = m_renameStarts.find(cookie);
    if (it != m_renameStarts.end() && it->second != path) {
        m_waiting.renames[it->second] = path;
        m_renameStarts.erase(it);
        return;
    }
    m_renameStarts[cookie] = path;
}

void FolderWatcher::receive(const std::vector<InotifyEvent>& events)
{
    // Until the first comparison's snapshot is in, the watches still in place stand in for it.
    if (!m_watching || m_compared)
        return;
    // Folders that left by rename in this batch; those whose other half never comes left the tree.
    std::map<std::uint32_t, std::string> foldersMovedOut;
    bool rootMoved = false;
    bool rootAccessChanged = false;
    size_t besideTheRoot = 0;
    for (const auto& event : events) {
        if (event.mask & IN_Q_OVERFLOW) {
            m_waiting.paths.insert(m_url.string());
            watchTree(m_url, false);
            rootMoved = true; // its going or coming back may be among the lost notices
            continue;
        }
        if (m_rootReturn->owns(event)) {
            rootMoved = true;
            continue;
        }
        if (m_accessWatch >= 0 && event.watch == m_accessWatch) {
            if (event.name == m_url.filename().string())
                rootAccessChanged = true;
            else
                ++besideTheRoot;
            continue;
        }
        auto folder = m_folderOfWatch.find(event.watch);
        if (folder == m_folderOfWatch.end())
            continue;
        std::string folderPath = folder->second;
        if (event.mask & IN_IGNORED) {
            m_watchOfFolder.erase(folderPath);
            m_folderOfWatch.erase(folder);
            continue;
        }
        std::string path = event.name.empty() ? folderPath : (fs::path(folderPath) / event.name).string();
        m_waiting.paths.insert(path);
        if (event.name.empty() && folderPath == m_url.string() && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF))) {
            // The root itself went away: nothing beneath it can be followed by path any more.
            forgetTree(folderPath);
            rootMoved = true;
            continue;
        }
        if (event.mask & (IN_MOVED_FROM | IN_MOVED_TO))
            noteRename(event.cookie, path);
        if (!(event.mask & IN_ISDIR))
            continue;
        if (event.mask & IN_CREATE) {
            watchTree(path, true);
        } else if ((event.mask & IN_ATTRIB) && !m_watchOfFolder.count(path) && onTreeDevice(path)) {
            // A folder that could not be watched, for want of permission, may be readable now.
            watchTree(path, true);
        } else if (event.mask & IN_MOVED_FROM) {
            foldersMovedOut[event.cookie] = path;
        } else if (event.mask & IN_MOVED_TO) {
            if (auto source = foldersMovedOut.find(event.cookie); source != foldersMovedOut.end()) {
                moveTree(source->second, path);
                foldersMovedOut.erase(source);
            } else {
                watchTree(path, true);
            }
        }
    }
    for (const auto& [cookie, path] : foldersMovedOut)
        forgetTree(path);
    if (rootMoved)
        followRootAgain();
    if (rootAccessChanged)
        followRootReadable();
    // What happens to the root's neighbours is none of the tree's business.
    if (besideTheRoot == events.size())
        return;
    restartQuietPeriod();
}

void FolderWatcher::followRootReadable()
{
    if (m_polling || m_watchOfFolder.count(m_url.string()))
        return;
    watchTree(m_url, true);
    if (!m_watchOfFolder.count(m_url.string()))
        return;
    m_channel->removeWatch(m_accessWatch);
    m_accessWatch = -1;
    // Everything in it is new to whoever was told nothing while it could not be read.
    m_waiting.paths.insert(m_url.string());
}

bool FolderWatcher::onTreeDevice(const std::string& path) const
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_dev == m_device;
}

void FolderWatcher::followRootAgain()
{
    // Periodic comparison sees a root come and go by itself.
    if (m_polling)
        return;
    if (m_watchOfFolder.count(m_url.string())) {
        m_rootReturn->disarm();
        return;
    }
    if (!m_rootReturn->arm())
        return;
    struct stat status;
    if (::stat(m_url.c_str(), &status) == 0)
        m_device = status.st_dev;
    // A root made again (or moved back) is a new tree: everything in it is reported.
    m_waiting.paths.insert(m_url.string());
    watchTree(m_url, true);
}

void FolderWatcher::restartQuietPeriod()
{
    m_pending = m_clock.schedule(m_debounce, [this] { flush(); });
}

void FolderWatcher::flush()
{
    if (!m_watching)
        return;
    if (m_reportingWalksRunning > 0 || !m_incoming.empty()) {
        // New folders are still being looked into: their contents belong in this report.
        m_flushAfterWalks = true;
        return;
    }
    FolderChange change = std::move(m_waiting);
    m_waiting = {};
    // Halves that found no partner within the quiet period are forgotten; their paths are reported.
    m_renameStarts.clear();
    auto& pool = m_pool;
    // The owner may stop or destroy the watcher from here.
    m_onChange(change);
    if (change.paths.size() > pathsFreedInPlace)
        pool.submit([doomed = std::make_shared<FolderChange>(std::move(change))](std::stop_token) {});
}

void FolderWatcher::fallBackToPolling()
{
    if (m_polling)
        return;
    Logger(LogCategory::app)
        .error("Folder watcher: the system's limit on watches is reached; checking %{public}s every %lld s", m_url,
            static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(pollInterval).count()));
    m_polling = true;
    takeSnapshot();
}

void FolderWatcher::poll()
{
    if (!m_watching || !m_polling)
        return;
    takeSnapshot();
}

void FolderWatcher::takeSnapshot()
{
    if (m_snapshotRunning)
        return;
    m_snapshotRunning = true;
    using Comparison = std::pair<std::shared_ptr<const treewalk::TreeSnapshot>, std::set<std::string>>;
    // The earlier snapshot goes with the job, so that it is also freed there: on a large tree that
    // takes long enough to be felt on the main loop.
    m_pool.run(
        [root = m_url, earlier = std::move(m_snapshot)](std::stop_token stop) mutable {
            auto current = std::make_shared<treewalk::TreeSnapshot>(treewalk::TreeSnapshot::take(root, stop));
            std::set<std::string> changed;
            if (earlier)
                changed = current->changedSince(*earlier);
            earlier.reset();
            return Comparison { std::move(current), std::move(changed) };
        },
        [this](Outcome<Comparison> outcome) {
            m_snapshotRunning = false;
            if (outcome.hasValue())
                applySnapshot(std::move(outcome.value().first), std::move(outcome.value().second));
            m_pollTimer = m_clock.schedule(pollInterval, [this] { poll(); });
        },
        m_background.get_token());
}

void FolderWatcher::applySnapshot(std::shared_ptr<const treewalk::TreeSnapshot> snapshot, std::set<std::string> changed)
{
    if (!m_compared && m_channel) {
        // The first comparison is ready: the watches give way to it. The channel stays open until
        // stop(), as this may run while it hands over events.
        for (const auto& [watch, folder] : m_folderOfWatch)
            m_channel->removeWatch(watch);
        m_folderOfWatch.clear();
        m_watchOfFolder.clear();
        m_rootReturn->disarm();
    }
    m_compared = true;
    m_snapshot = std::move(snapshot);
    if (changed.empty())
        return;
    takeIn(std::move(changed));
    restartQuietPeriod();
}

}
