#include "AppModelSync.h"

#include "AppModelPrivate.h"

#include <algorithm>
#include <utility>

namespace ostrel {

using appmodel::ReconcileRun;

namespace {

constexpr Duration kPeriodicInterval = std::chrono::seconds(60);
constexpr Duration kFollowUpInterval = std::chrono::seconds(600);
// Subset requests closer together than this are one burst (a storm of requests from many files
// at once): its passes wait for the burst to end and check everything it asked for in one pass.
constexpr Duration kSettlingTime = std::chrono::milliseconds(250);

// The union of two requests; none (the whole library) takes in everything.
std::optional<std::set<Uuid>> joined(std::optional<std::set<Uuid>> a, const std::optional<std::set<Uuid>>& b)
{
    if (!a || !b)
        return std::nullopt;
    a->insert(b->begin(), b->end());
    return a;
}

// Where the history recorder finds a document: the store's resolved location, on the main thread.
HistoryRecorder::LocationResolver resolverFor(std::shared_ptr<ProjectStore> store)
{
    return [store = std::move(store)](const Uuid& pointer, std::function<void(std::optional<HistoryRecorder::Location>)> answer) {
        startDetached(store->resolvedLocation(pointer), [store, answer = std::move(answer)](Outcome<FileLocation> found) {
            if (!found.hasValue()) {
                answer(std::nullopt);
                return;
            }
            answer(HistoryRecorder::Location { found.value().url, found.value().remote.has_value() });
        });
    };
}

}

AppModel::Sync& AppModel::sync() const
{
    if (!m_sync)
        m_sync = std::make_shared<Sync>();
    return *m_sync;
}

bool AppModel::reconcilingAll() const
{
    return sync().reconcilingAll;
}

std::int64_t AppModel::completedReconcilePasses() const
{
    return sync().completedPasses;
}

std::set<Uuid> AppModel::missingPointers() const
{
    std::set<Uuid> missing;
    for (const auto& [id, state] : states.get()) {
        if (state == PointerState::missing)
            missing.insert(id);
    }
    return missing;
}

std::set<Uuid> AppModel::periodicPointers() const
{
    std::set<Uuid> pointers;
    for (const auto& [id, path] : paths.get()) {
        auto state = states.get().find(id);
        if (state == states.get().end() || state->second != PointerState::missing)
            pointers.insert(id);
    }
    return pointers;
}

void AppModel::reconcile(std::optional<std::set<Uuid>> only)
{
    auto& state = sync();
    auto running = state.reconciling;
    const bool runningUnfinished = running && !running->finished.isSet();
    bool queued = only && state.reconcilingAll;
    std::shared_ptr<ReconcileRun> waitsFor = running;
    if (queued) {
        // A subset still waiting in the chain is folded into this request: one pass after the
        // whole library instead of one per request.
        if (runningUnfinished && running->queuedBehind && !running->started) {
            only = joined(std::move(only), running->ids);
            waitsFor = running->waitsFor;
            running->stop.request_stop();
        }
    } else if (runningUnfinished) {
        // The pointers of the pass being replaced are checked by the new one, else a relinked
        // document could stay missing until the next whole-library pass.
        only = joined(std::move(only), running->ids);
        running->stop.request_stop();
    }
    if (!only)
        queued = false;
    state.reconcilingAll = !only || queued;

    auto run = std::make_shared<ReconcileRun>();
    run->requestedAt = m_services.clock.now();
    if (only) {
        run->settles = state.lastSubsetRequest && run->requestedAt - *state.lastSubsetRequest < kSettlingTime;
        state.lastSubsetRequest = run->requestedAt;
    }
    run->ids = std::move(only);
    run->queuedBehind = queued;
    if (queued)
        run->waitsFor = std::move(waitsFor);
    state.reconciling = run;
    auto task = reconcilePass(run);
    run->stop = task.stopSource();
    state.tasks.start(std::move(task), std::function<void(Outcome<void>)>([run](Outcome<void>) {
        run->waitsFor = nullptr;
        run->finished.set();
    }));
}

Task<void> AppModel::reconcilePass(std::shared_ptr<ReconcileRun> run)
{
    // Requests made in the same turn meet this pass before it starts.
    co_await appmodel::nextTurn();
    if (run->queuedBehind && run->waitsFor)
        co_await run->waitsFor->finished.wait();
    // A further request of the burst replaces this pass while it sleeps.
    if (run->settles) {
        const auto settled = run->requestedAt + kSettlingTime;
        if (const auto now = m_services.clock.now(); now < settled)
            co_await sleepFor(m_services.clock, settled - now);
    }
    run->started = true;
    if (run->queuedBehind)
        sync().reconcilingAll = false;

    auto before = states.get();
    const auto changesBefore = m_store->reconcileChanges();
    auto store = m_store;
    auto results = co_await store->reconcile(run->ids);
    // Stopped meanwhile: the store kept what it found, the model is left to the newer pass.
    auto stop = co_await currentStopToken();
    if (stop.stop_requested())
        co_return;
    if (!run->ids)
        sync().reconcilingAll = false;
    applyPass(results, before, changesBefore);
}

void AppModel::applyPass(const std::unordered_map<Uuid, PointerState>& results,
    const std::unordered_map<Uuid, PointerState>& before, std::int64_t changesBefore)
{
    using appmodel::readOr;
    const auto changedContent = m_store->contentChanged();
    m_history->recordOutsideChanges(changedContent, resolverFor(m_store));
    if (!changedContent.empty())
        indexTags(Duration::zero());

    std::unordered_map<Uuid, PointerState> changed;
    std::vector<Uuid> newlyMissing;
    for (const auto& [id, state] : results) {
        auto old = before.find(id);
        if (old == before.end() || old->second != state)
            changed.insert_or_assign(id, state);
        if (state == PointerState::missing && (old == before.end() || old->second != PointerState::missing))
            newlyMissing.push_back(id);
    }
    if (!changed.empty()) {
        states.modify([&](auto& current) {
            for (const auto& [id, state] : changed)
                current.insert_or_assign(id, state);
        });
    }
    for (const auto& id : newlyMissing)
        startAutomaticSearch(id);

    for (const auto& folder : readOr([&] { return m_store->watchedFolderPointers(); }, std::vector<Uuid> {})) {
        auto found = results.find(folder);
        if (found == results.end())
            continue;
        if (found->second != PointerState::inTrash && found->second != PointerState::missing)
            continue;
        try {
            m_store->reportFolderGone(folder, found->second == PointerState::inTrash);
        } catch (const std::exception&) {
            // The next pass reports it again.
        }
    }
    notices.set(readOr([&] { return m_store->notices(); }, std::vector<Notice> {}));
    folderNoticeCounts.set(
        readOr([&] { return m_store->noticeCountsByFolder(); }, std::unordered_map<Uuid, std::int64_t> {}));
    checkRemoteFiles(false);
    if (m_store->reconcileChanges() != changesBefore) {
        paths.set(readOr([&] { return m_store->paths(); }, paths.get()));
        loadRecents();
    }
    ++sync().completedPasses;
}

void AppModel::followUpMissing()
{
    const auto now = m_services.clock.now();
    if (missingFollowedAt && now - *missingFollowedAt < kFollowUpInterval) {
        reconcile(periodicPointers());
        return;
    }
    missingFollowedAt = now;
    reconcile(std::nullopt);
}

void AppModel::startPeriodicPass()
{
    auto& state = sync();
    state.periodic.request_stop();
    auto loop = [](AppModel* model, Clock* clock) -> Task<void> {
        for (;;) {
            co_await sleepFor(*clock, kPeriodicInterval);
            if (!model->projects.get().empty())
                model->reconcile(model->periodicPointers());
        }
    };
    state.periodic = state.tasks.start(loop(this, &m_services.clock));
}

}
