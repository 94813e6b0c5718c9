/*
 * Watches the library's folders and turns their events into scans and reconcile passes.
 * watchFolders sets up a watcher and a first scan for each folder not yet watched. An event then
 * takes two paths: scanFolder refreshes the folder's listing and notices at once, while
 * noteFolderChange collects the path for a delayed check of the pointers inside it. The watchers,
 * the collected paths and the running tasks are shared through sync().
 */
#include "AppModelSync.h"

#include "AppModelPrivate.h"

#include <filesystem>
#include <utility>

namespace ostrel {

namespace {

// The setting that lets listings take plain-text files as well as markdown.
constexpr std::string_view kWatchTextFilesKey = "files.watchTextFiles";

constexpr Duration kWatcherDebounce = std::chrono::milliseconds(150);
constexpr Duration kFolderCheckDelay = std::chrono::seconds(1);

// The character after the prefix must be a slash, so "/a/bc" is not inside "/a/b". The folder
// itself does not count as inside, and `folder` must come without a trailing slash.
bool isInside(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The folder as the watcher sees it: absolute, without "." and "..", links resolved.
std::string resolvedFolderPath(const std::filesystem::path& url)
{
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(url.lexically_normal(), error);
    // If links cannot be resolved, the path is only tidied as text, so a folder that cannot be
    // read still gets a usable path.
    auto path = (error ? url.lexically_normal() : resolved).string();
    // isInside and the prefix cut in handleFolderEvents rely on there being no trailing slash. The
    // root keeps its single one.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}

const FolderWatcher* AppModel::folderWatcher(const Uuid& folder) const
{
    auto found = sync().folderWatchers.find(folder);
    return found == sync().folderWatchers.end() ? nullptr : found->second.get();
}

std::size_t AppModel::folderWatcherCount() const
{
    return sync().folderWatchers.size();
}

const std::set<std::string>& AppModel::changedFolders() const
{
    return sync().changedFolders;
}

// May be called again at any time: folders that already have a watcher are left alone. Watchers of
// folders no longer in the list are not removed here.
void AppModel::watchFolders()
{
    auto folders = appmodel::readOr([&] { return m_store->watchedFolderPointers(); }, std::vector<Uuid> {});
    auto& state = sync();
    for (const auto& id : folders) {
        if (state.folderWatchers.contains(id))
            continue;
        FileLocation location;
        try {
            location = m_store->location(id);
        } catch (const std::exception&) {
            // A folder that cannot be located now gets no watcher and is tried again on the next
            // call.
            continue;
        }
        const auto path = resolvedFolderPath(location.url);
        auto watcher = std::make_unique<FolderWatcher>(
            path, location.scopeURL, kWatcherDebounce,
            [this, id, path](const FolderChange& change) { handleFolderEvents(change, id, path); }, m_services.clock,
            m_services.pool);
        // Started before the first scan, so changes made while that scan reads are noticed too.
        watcher->start();
        state.folderWatchers.insert_or_assign(id, std::move(watcher));
        state.tasks.start(scanFolderFirstTime(id));
    }
}

void AppModel::stopWatchingFolders()
{
    auto& state = sync();
    for (auto& [id, watcher] : state.folderWatchers)
        watcher->stop();
    state.folderWatchers.clear();
}

void AppModel::handleFolderEvents(const FolderChange& change, const Uuid& folder, const std::string& path)
{
    std::map<std::string, std::string> renames;
    // Skips the folder and the slash after it: for "/n" the prefix is 3, and "/n/a.md" becomes
    // "a.md".
    const auto prefix = path.size() + 1;
    for (const auto& [from, to] : change.renames) {
        // Renames into or out of the folder are plain arrivals and departures here.
        if (isInside(from, path) && isInside(to, path))
            renames.emplace(from.substr(prefix), to.substr(prefix));
    }
    auto scan = scanFolder(folder, std::move(renames));
    noteFolderChange(path);
    sync().tasks.start(std::move(scan));
}

void AppModel::noteFolderChange(const std::string& path)
{
    auto& state = sync();
    state.changedFolders.insert(path);
    // Each change restarts the delay, so the check runs once the folders have been quiet for
    // kFolderCheckDelay. The set keeps the folders of the stopped check, so they are not lost.
    state.folderCheck.request_stop();
    state.folderCheck = state.tasks.start(checkChangedFolders());
}

Task<void> AppModel::checkChangedFolders()
{
    co_await sleepFor(m_services.clock, kFolderCheckDelay);
    // Takes the whole set and leaves it empty, so changes that arrive from now on belong to the
    // next check.
    auto folders = std::exchange(sync().changedFolders, {});
    const auto missing = missingPointers();
    std::set<Uuid> inside;
    for (const auto& [id, path] : paths.get()) {
        // Pointers already known to be missing are left out of this pass.
        if (missing.contains(id))
            continue;
        for (const auto& folder : folders) {
            if (path == folder || isInside(path, folder)) {
                // One matching folder is enough; nested changed folders would only add the same id
                // again.
                inside.insert(id);
                break;
            }
        }
    }
    if (!inside.empty())
        reconcile(std::move(inside));
}

Task<void> AppModel::scanFolder(Uuid folder, std::map<std::string, std::string> changed)
{
    const bool includingText = m_services.settings.boolValue(kWatchTextFilesKey, false);
    auto store = m_store;
    std::vector<std::string> listing;
    try {
        listing = co_await store->folderListing(folder, includingText);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        // The previous listing and notices stay in place when the folder cannot be read.
        co_return;
    }
    // Stored before the review, so the new listing can be used even if the review fails. It is
    // copied here because the next step moves it away.
    listings.modify([&](auto& all) { all.insert_or_assign(folder, listing); });
    try {
        co_await store->reviewFolder(folder, std::move(listing), std::move(changed));
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        // The notices are refreshed all the same.
    }
    notices.set(appmodel::readOr([&] { return m_store->notices(); }, std::vector<Notice> {}));
    folderNoticeCounts.set(
        appmodel::readOr([&] { return m_store->noticeCountsByFolder(); }, std::unordered_map<Uuid, std::int64_t> {}));
}

Task<void> AppModel::scanFolderFirstTime(Uuid folder)
{
    co_await scanFolder(folder, {});
}

void AppModel::rescanFolders()
{
    // The ids are copied out first, because a scan changes `listings` and would disturb a loop
    // over it. Folders without a listing are not rescanned.
    std::vector<Uuid> folders;
    for (const auto& [id, listing] : listings.get())
        folders.push_back(id);
    for (const auto& id : folders)
        sync().tasks.start(scanFolder(id, {}));
}

}
