#include <FileAccessKit/FolderWatcher.h>

#include "FolderReturnWatchPrivate.h"
#include "InotifyChannelPrivate.h"
#include "PathsPrivate.h"

#include <FileAccessKit/ScopeManager.h>
#include <PlatformKit/Logger.h>

#include <cerrno>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t folderMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A walk of the tree (adding watches, or comparing when polling) looks at no more entries than this.
constexpr size_t maximumEntriesPerWalk = 200000;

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

struct EntryState {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    friend bool operator==(const EntryState&, const EntryState&) = default;
};

// Calls `visit(path, isFolder)` for every entry beneath `root`, breadth first, without following
// symbolic links or leaving the root's device.
template<typename Visit>
void walk(const fs::path& root, size_t budget, Visit&& visit)
{
    struct stat rootStatus;
    if (::stat(root.c_str(), &rootStatus) != 0)
        return;
    std::deque<fs::path> folders { root };
    while (!folders.empty() && budget > 0) {
        auto folder = std::move(folders.front());
        folders.pop_front();
        DIR* directory = ::opendir(folder.c_str());
        if (!directory)
            continue;
        while (dirent* entry = ::readdir(directory)) {
            std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            if (budget-- == 0)
                break;
            auto path = folder / name;
            struct stat status;
            if (::fstatat(::dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
                continue;
            bool isFolder = S_ISDIR(status.st_mode) && status.st_dev == rootStatus.st_dev;
            visit(path, isFolder, status);
            if (isFolder)
                folders.push_back(path);
        }
        ::closedir(directory);
    }
}

}

struct FolderWatcher::Snapshot {
    std::map<std::string, EntryState> entries;

    static std::unique_ptr<Snapshot> take(const fs::path& root)
    {
        auto snapshot = std::make_unique<Snapshot>();
        walk(root, maximumEntriesPerWalk, [&](const fs::path& path, bool, const struct stat& status) {
            snapshot->entries.emplace(path.string(),
                EntryState { status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec });
        });
        return snapshot;
    }
};

FolderWatcher::FolderWatcher(fs::path url, fs::path scopeURL, Duration debounce,
    std::function<void(const FolderChange&)> onChange, Clock& clock)
    : m_url(std::move(url))
    , m_scopeURL(std::move(scopeURL))
    , m_debounce(debounce)
    , m_onChange(std::move(onChange))
    , m_clock(clock)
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
    m_channel = std::make_unique<InotifyChannel>([this](std::vector<InotifyEvent> events) { receive(events); });
    m_rootReturn = std::make_unique<FolderReturnWatch>(*m_channel, m_url);
    if (!m_channel->isOpen()) {
        fallBackToPolling();
        return;
    }
    watchTree(m_url, false);
}

void FolderWatcher::stop()
{
    m_pending.cancel();
    m_pollTimer.cancel();
    m_waiting = {};
    m_renameStarts.clear();
    m_rootReturn.reset();
    m_channel.reset();
    m_folderOfWatch.clear();
    m_watchOfFolder.clear();
    m_snapshot.reset();
    m_lease.reset();
    m_watching = false;
    m_polling = false;
}

void FolderWatcher::watchTree(const fs::path& folder, bool reportContents)
{
    auto add = [&](const fs::path& path) {
        if (!m_channel || m_polling)
            return false;
        if (m_folderOfWatch.size() >= m_watchLimit) {
            fallBackToPolling();
            return false;
        }
        int watch = m_channel->addWatch(path, folderMask | (path == m_url ? 0 : IN_DONT_FOLLOW));
        if (watch < 0) {
            if (errno == ENOSPC) {
                fallBackToPolling();
                return false;
            }
            return true; // unreadable or already gone: skip it, keep going
        }
        auto text = path.string();
        if (auto old = m_folderOfWatch.find(watch); old != m_folderOfWatch.end())
            m_watchOfFolder.erase(old->second);
        m_folderOfWatch[watch] = text;
        m_watchOfFolder[text] = watch;
        return true;
    };
    if (!add(folder))
        return;
    walk(folder, maximumEntriesPerWalk, [&](const fs::path& path, bool isFolder, const struct stat&) {
        if (reportContents)
            m_waiting.paths.insert(path.string());
        if (isFolder && !m_polling)
            add(path);
    });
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
    if (!m_watching || m_polling)
        return;
    // Folders that left by rename in this batch; those whose other half never comes left the tree.
    std::map<std::uint32_t, std::string> foldersMovedOut;
    bool rootMoved = false;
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
    restartQuietPeriod();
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
    FolderChange change = std::move(m_waiting);
    m_waiting = {};
    // Halves that found no partner within the quiet period are forgotten; their paths are reported.
    m_renameStarts.clear();
    // Last: the owner may stop or destroy the watcher from here.
    m_onChange(change);
}

void FolderWatcher::fallBackToPolling()
{
    if (m_polling)
        return;
    Logger(LogCategory::app)
        .error("Folder watcher: the system's limit on watches is reached; checking %{public}s every %lld s", m_url,
            static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(pollInterval).count()));
    m_polling = true;
    // The channel stays open until stop(): this may run while it is handing over events.
    if (m_channel) {
        for (const auto& [watch, folder] : m_folderOfWatch)
            m_channel->removeWatch(watch);
    }
    m_folderOfWatch.clear();
    m_watchOfFolder.clear();
    m_snapshot = Snapshot::take(m_url);
    m_pollTimer = m_clock.schedule(pollInterval, [this] { poll(); });
}

void FolderWatcher::poll()
{
    if (!m_watching || !m_polling)
        return;
    auto current = Snapshot::take(m_url);
    bool changed = false;
    for (const auto& [path, state] : current->entries) {
        auto old = m_snapshot->entries.find(path);
        if (old == m_snapshot->entries.end() || !(old->second == state)) {
            m_waiting.paths.insert(path);
            changed = true;
        }
    }
    for (const auto& [path, state] : m_snapshot->entries) {
        if (!current->entries.count(path)) {
            m_waiting.paths.insert(path);
            changed = true;
        }
    }
    m_snapshot = std::move(current);
    m_pollTimer = m_clock.schedule(pollInterval, [this] { poll(); });
    if (changed)
        restartQuietPeriod();
}

}
