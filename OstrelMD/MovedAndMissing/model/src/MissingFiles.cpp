/*
 * Handles all missing files together: lists them from the model's notices, removes them, searches
 * for them and relinks those found. The search gathers its targets from the store, runs on the
 * worker pool and leaves the sorting of matches to LocateAllResult. Relinking then writes the
 * accepted paths to the store and refreshes the model. An item for which the store throws is
 * skipped without stopping the others.
 */
#include <MovedAndMissing/MissingFiles.h>

#include <AppModel/AppModel.h>
#include <FileAccessKit/ScopeManager.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/UndoManager.h>

#include <algorithm>
#include <set>

namespace ostrel {

namespace {

std::map<Uuid, std::vector<SearchMatch>> searchAll(std::map<Uuid, SearchTarget> targets,
    std::vector<std::filesystem::path> folders, std::shared_ptr<SearchProgressReport> report, std::stop_token stop)
{
    MissingSearch::Options options;
    // The options hold a raw pointer; the shared pointer taken by value keeps the report alive
    // until the search returns.
    options.report = report.get();
    options.stop = std::move(stop);
    return MissingSearch::search(targets, folders, options);
}

}

std::vector<Uuid> MissingFiles::missingPointerIDs() const
{
    std::vector<Uuid> ids;
    std::set<Uuid> seen;
    for (const auto& notice : m_model.notices.get()) {
        if (notice.kind != Notice::Kind::missing || !notice.pointerID)
            continue;
        // A pointer with two missing notices is listed once, at the place of its first notice.
        if (seen.insert(*notice.pointerID).second)
            ids.push_back(*notice.pointerID);
    }
    return ids;
}

void MissingFiles::removeAllMissing(UndoManager* undo)
{
    auto ids = missingPointerIDs();
    if (ids.empty())
        return;
    m_edits.removeFromLibrary(std::set<Uuid>(ids.begin(), ids.end()), undo);
    // removeFromLibrary has already dismissed the notices of these pointers and reloaded the list.
    // This loop takes the missing notices still left, such as those without a pointer.
    for (const auto& notice : m_model.notices.get()) {
        if (notice.kind != Notice::Kind::missing)
            continue;
        try {
            m_model.store().dismissNotice(notice.id);
        } catch (const std::exception&) {
        }
    }
    reloadNotices(m_model);
    // Set after removeFromLibrary, which has given the action its own name.
    if (undo)
        undo->setActionName("Remove All Missing");
}

Task<LocateAllResult> MissingFiles::locateAll(std::shared_ptr<SearchProgressReport> report)
{
    auto& store = m_model.store();
    std::map<Uuid, SearchTarget> targets;
    std::map<Uuid, std::string> names;
    for (const auto& id : missingPointerIDs()) {
        std::optional<SearchTarget> target;
        try {
            target = store.searchTarget(id);
        } catch (const std::exception&) {
        }
        // A file without a target is left out of names too, so it appears in none of the result's
        // counts.
        if (!target)
            continue;
        names.emplace(id, target->name);
        targets.emplace(id, std::move(*target));
    }
    if (targets.empty())
        co_return LocateAllResult::make({}, names, {});
    std::vector<std::filesystem::path> folders;
    try {
        folders = store.searchFolders();
    } catch (const std::exception&) {
    }
    // The names are filled in by now, so without folders each target is counted as not found.
    if (folders.empty())
        co_return LocateAllResult::make({}, names, {});
    // The model outlives every sheet that awaits this; the pool is the model's.
    auto& pool = m_model.services().pool;
    auto matches = co_await onWorker(pool, &searchAll, std::move(targets), std::move(folders), std::move(report));
    // Stopped: the caller drops the answer and may already be gone with this object.
    if ((co_await currentStopToken()).stop_requested())
        co_return LocateAllResult {};
    // The library paths are read after the search, so a change made while it ran is taken into
    // account.
    co_return LocateAllResult::make(matches, names, normalizedPaths(m_model.paths.get()));
}

void MissingFiles::relinkAll(const std::vector<LocateAllResult::Relink>& relinks)
{
    auto& store = m_model.store();
    Logger log(LogCategory::app);
    std::set<Uuid> relinked;
    for (const auto& relink : relinks) {
        std::filesystem::path file(relink.path);
        // The lease covers the granted folder or, without a grant, the file itself. It is held
        // while the store relinks and ended on success and on failure alike.
        std::optional<std::filesystem::path> scope;
        try {
            scope = store.grantURLCovering(file);
        } catch (const std::exception&) {
        }
        auto lease = ScopeManager::shared().acquire(scope.value_or(file));
        try {
            store.relink(relink.pointer, file, std::nullopt);
        } catch (const std::exception& error) {
            lease.end();
            log.error("Relink failed: %{public}s", error.what());
            continue;
        }
        lease.end();
        // Erased only after a successful relink, so a file that failed keeps its suggestions.
        m_model.suggestions.modify([&](auto& all) { all.erase(relink.pointer); });
        relinked.insert(relink.pointer);
    }
    reloadNotices(m_model);
    m_model.reloadProjects();
    m_model.loadRecents();
    try {
        m_model.paths.set(store.paths());
    } catch (const std::exception&) {
        m_model.paths.set(m_model.paths.get());
    }
    // Comes after the lists are reloaded and passes only the pointers whose relink succeeded.
    if (!relinked.empty())
        m_model.reconcile(relinked);
}

}
