/*
 * Brings the model up: account, history recorder and store first, then the published lists, then
 * watching and upkeep. Values read ahead replace the matching store reads, and a list read that
 * throws falls back to an empty value. With deferred background work, runStartup() stops short of
 * watching and upkeep, and startBackground() begins them later.
 */
#include <AppModel/AppModel.h>

#include "AppModelPrivate.h"

#include <AppModel/GitHubStandIn.h>
#include <AppModel/LibraryPrefetch.h>

#include <GitHubKit/ResponseCache.h>
#include <ProjectKit/LocalProjectStore.h>

namespace ostrel {

namespace {

// Stays false until makeLibraryStore() has opened a library that isn't new; a supplied store
// doesn't touch it.
bool g_libraryExistedBeforeLaunch = false;
constexpr auto kTagIndexDelay = std::chrono::seconds(5);

}

bool libraryExistedBeforeLaunch()
{
    return g_libraryExistedBeforeLaunch;
}

std::shared_ptr<ProjectStore> AppModel::makeLibraryStore()
{
    std::shared_ptr<LocalProjectStore> store = LocalProjectStore::open(/*inMemory=*/false);
    g_libraryExistedBeforeLaunch = !store->isNew();
    return store;
}

std::shared_ptr<HistoryStore> AppModel::openHistoryStore()
{
    return HistoryStore::openForApplication(HistoryStore::defaultFolder());
}

void AppModel::runStartup(Injected injected)
{
    using appmodel::readOr;
    // Noted now, because the pointers are moved out of `injected` further down and would then read
    // as null.
    const bool storeSupplied = injected.store != nullptr;
    const bool historySupplied = injected.history != nullptr;
    const bool deferred = injected.deferBackground;

    // A store read ahead takes the place of the factory, and its reads of the reads below.
    auto prefetched = storeSupplied ? nullptr : std::move(injected.prefetched);
    StoreFactory makeStore = injected.makeStore;
    if (prefetched)
        makeStore = [prefetched] { return prefetched->takeStore(); };

    makeGitHubAccount(std::move(injected.github));
    // A supplied store without a history gives the recorder a null history store, so the
    // application's own history folder isn't opened for it.
    makeHistoryRecorder(storeSupplied || historySupplied, std::move(injected.history));
    openLibraryStore(std::move(injected.store), makeStore);

    loadRecents();
    reloadProjects();
    labels.set(readOr([&] { return m_store->labels(); }, std::vector<LabelSummary> {}));
    labelsByPointer.set(
        readOr([&] { return m_store->labelsByPointer(); }, std::unordered_map<Uuid, std::set<Uuid>> {}));
    ++labelsRevision;
    // Held back with the rest of the background work, its wait counts from when that begins.
    if (!storeSupplied && deferred)
        m_tagIndexWaiting = true;
    else if (!storeSupplied)
        indexTags(kTagIndexDelay);
    auto readStates = prefetched ? prefetched->takeStates() : std::nullopt;
    auto readPaths = prefetched ? prefetched->takePaths() : std::nullopt;
    states.set(readStates ? std::move(*readStates)
                          : readOr([&] { return m_store->states(); }, std::unordered_map<Uuid, PointerState> {}));
    paths.set(readPaths ? std::move(*readPaths) : readOr([&] { return m_store->paths(); }, ProjectStore::PointerTable {}));
    // The project trees read ahead fill the children cache of this revision of the projects (the
    // write of `paths` above has emptied it).
    if (auto trees = prefetched ? prefetched->takeTrees() : std::nullopt) {
        childrenRevision = treeRevision.get();
        for (auto& level : *trees)
            childrenCache.insert_or_assign(ChildrenKey { level.parent, level.project }, std::move(level.nodes));
    }
    // Counts as a follow-up just made: for the next ten minutes followUpMissing() leaves the
    // missing documents out of its passes.
    missingFollowedAt = m_services.clock.now();

    if (!deferred)
        startWatching();
    observeTermination();

    notices.set(readOr([&] { return m_store->notices(); }, std::vector<Notice> {}));
    folderNoticeCounts.set(
        readOr([&] { return m_store->noticeCountsByFolder(); }, std::unordered_map<Uuid, std::int64_t> {}));
    if (!deferred) {
        startUpkeep();
        // Makes a later startBackground() do nothing, so watching and upkeep don't start twice.
        m_backgroundStarted = true;
    }
}

void AppModel::startBackground()
{
    // The exchange sets the flag and tells whether it was set already, so repeated calls return
    // here.
    if (std::exchange(m_backgroundStarted, true))
        return;
    // The five seconds run from this call, not from runStartup(). Clearing the flag uses up the
    // held-back request.
    if (std::exchange(m_tagIndexWaiting, false))
        indexTags(kTagIndexDelay);
    startWatching();
    startUpkeep();
}

void AppModel::startWatching()
{
    // No set of pointers means the whole library, missing documents included.
    reconcile(std::nullopt);
    watchFolders();
    watchVolumes();
}

void AppModel::startUpkeep()
{
    // The loop sleeps for its interval before its first pass, so it doesn't at once replace the
    // whole-library pass that startWatching() requested.
    startPeriodicPass();
    pruneHistory();
    checkKeyring();
}

void AppModel::makeGitHubAccount(std::shared_ptr<GitHubAccount> supplied)
{
    if (supplied) {
        m_github = std::move(supplied);
        return;
    }
    m_github = std::make_shared<GitHubAccount>(GitHubAccount::defaultTokenStore(m_services.secrets),
        ResponseCache(ResponseCache::defaultFolder()), m_services.session, m_services.settings, m_services.pool,
        gitHubStandInOptions().value_or(GitHubClientOptions {}));
}

// The flag is also true when only a history was supplied; in both cases `supplied` is used as it
// is, even when null.
void AppModel::makeHistoryRecorder(bool storeSupplied, std::shared_ptr<HistoryStore> supplied)
{
    auto historyStore = storeSupplied ? std::move(supplied) : openHistoryStore();
    m_history = std::make_shared<HistoryRecorder>(std::move(historyStore), m_services.clock);
    m_history->setSessionPause(HistoryRecorder::defaultSessionPause);
}

// Leaves a usable store behind even when the library can't be opened: the fallback lives in
// memory, and m_storeFailure keeps the reason.
void AppModel::openLibraryStore(std::shared_ptr<ProjectStore> supplied, const StoreFactory& makeStore)
{
    if (supplied) {
        m_store = std::move(supplied);
        return;
    }
    try {
        m_store = makeStore ? makeStore() : makeLibraryStore();
        // A factory that returns null without throwing is handled as a failure too, with a message
        // of its own, so the log line below has text in either case.
        if (m_store)
            return;
        m_storeFailure = "no library store was made";
    } catch (const std::exception& error) {
        m_storeFailure = error.what();
    }
    m_log.error("Store failed to open: %{public}s", *m_storeFailure);
    // An in-memory store that cannot be made leaves nothing to run on: that failure is fatal.
    m_store = LocalProjectStore::open(/*inMemory=*/true);
}

}
