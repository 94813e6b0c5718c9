/*
 * Finds which documents link to a file and publishes the tags read from them. update resolves each
 * document to a location, waits until no pass is running, starts its own on the worker pool and
 * then publishes the tags to the model. backlinks runs an update and filters its sources by the
 * cached link targets. The cache and the running pass sit in a State that the index owns; tasks
 * hold it weakly, so after a wait they can tell that the index has gone.
 */
#include <AppModel/BacklinkIndex.h>

#include <AppModel/AppModel.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Text.h>

#include <algorithm>
#include <coroutine>

namespace ostrel {

namespace {

// Every this many documents, resolving sources lets other main-thread work run.
constexpr std::size_t kYieldEvery = 200;

// A suspended coroutine that something will resume later through the main loop, unless the
// coroutine was destroyed first.
struct Waiter {
    std::coroutine_handle<> handle;
    bool abandoned = false;

    static void wake(const std::shared_ptr<Waiter>& waiter)
    {
        MainLoop::post([waiter] {
            // The flag is set before resuming, so a waiter is resumed at most once. It is shared
            // with the posted call, so it can still be read after the coroutine's frame is gone.
            if (!std::exchange(waiter->abandoned, true))
                waiter->handle.resume();
        });
    }
};

// Suspends once and resumes on a later turn of the main loop.
class NextTurn {
public:
    NextTurn() = default;
    NextTurn(NextTurn&&) = default;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_waiter = std::make_shared<Waiter>(Waiter { handle });
        Waiter::wake(m_waiter);
    }
    void await_resume() noexcept { m_waiter.reset(); }
    ~NextTurn()
    {
        // Reached with a waiter only if the coroutine is destroyed while suspended; the posted
        // call then finds the flag and leaves the dead handle alone.
        if (m_waiter)
            m_waiter->abandoned = true;
    }

private:
    std::shared_ptr<Waiter> m_waiter;
};

}

// A pass that is reading, with the callers waiting for it to end.
struct BacklinkIndex::ScanRun {
    bool finished = false;
    std::vector<std::shared_ptr<Waiter>> waiters;

    void finish()
    {
        // Set before the wakes, so anyone who awaits the run later does not suspend at all. The
        // list is emptied as it is taken, so a second call wakes nobody twice; both the index's
        // destructor and readPass may call this for the same run.
        finished = true;
        for (auto& waiter : std::exchange(waiters, {}))
            Waiter::wake(waiter);
    }
};

struct BacklinkIndex::State {
    Cache cache;
    // The running pass, if any; passes never overlap.
    std::shared_ptr<ScanRun> scanning;
    // Stops the task of the latest pass; the destructor uses it.
    std::stop_source scanStop;
    std::int64_t passes = 0;
};

namespace {

// Waits for a pass to end. Stopping the waiting task does not cut the wait short: a caller
// that gave up still sees the pass through, so its results are published.
template<class Run>
class ScanEndAwaiter {
public:
    explicit ScanEndAwaiter(std::shared_ptr<Run> run)
        : m_run(std::move(run))
    {
    }
    ScanEndAwaiter(ScanEndAwaiter&&) = default;

    bool await_ready() const noexcept { return m_run->finished; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_waiter = std::make_shared<Waiter>(Waiter { handle });
        // The run shares the waiter, so finish can reach it without knowing the coroutine behind
        // it.
        m_run->waiters.push_back(m_waiter);
    }
    void await_resume() noexcept { m_waiter.reset(); }
    ~ScanEndAwaiter()
    {
        if (m_waiter)
            m_waiter->abandoned = true;
    }

private:
    std::shared_ptr<Run> m_run;
    std::shared_ptr<Waiter> m_waiter;
};

template<class Run>
ScanEndAwaiter<Run> endOf(std::shared_ptr<Run> run)
{
    return ScanEndAwaiter<Run>(std::move(run));
}

}

BacklinkIndex::BacklinkIndex(WorkerPool& pool)
    : m_pool(pool)
    , m_state(std::make_shared<State>())
{
}

BacklinkIndex::~BacklinkIndex()
{
    // finish only posts the wakes, so the waiting callers resume after this destructor is done and
    // find their weak pointer expired.
    m_state->scanStop.request_stop();
    // The callers waiting for the pass end with nothing, without touching the index again.
    if (m_state->scanning)
        m_state->scanning->finish();
}

const BacklinkIndex::Cache& BacklinkIndex::cache() const
{
    return m_state->cache;
}

bool BacklinkIndex::isScanning() const
{
    return m_state->scanning != nullptr;
}

std::int64_t BacklinkIndex::passCount() const
{
    return m_state->passes;
}

// Gives the resolved sources, or nothing if the caller was stopped or the index went away. An
// empty list is a real answer and means that no document could be used.
Task<std::optional<std::vector<BacklinkIndex::Source>>> BacklinkIndex::update(std::vector<LibraryDocument> documents,
    AppModel& model)
{
    // The index and the model go together; after a wait, a gone index means a gone model.
    std::weak_ptr<State> alive = m_state;
    ScanLocations locations;
    try {
        // One request covers all the locations it can, which spares most documents a store call of
        // their own in `source`.
        for (auto& [id, location] : co_await model.store().scanLocations())
            locations.emplace(id, std::make_pair(std::move(location.url), std::move(location.scope)));
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        // Every document is resolved on its own then.
    }

    std::vector<Source> sources;
    for (std::size_t position = 0; position < documents.size(); ++position) {
        auto& document = documents[position];
        if (document.remote)
            continue;
        // Falls on positions 199, 399 and so on. A remote document at such a position is skipped
        // before it gets here, so that turn is not given up.
        if (position % kYieldEvery == kYieldEvery - 1) {
            co_await NextTurn();
            if (alive.expired())
                co_return std::nullopt;
        }
        // A document that cannot be located is left out, and the others go on.
        if (auto found = co_await source(std::move(document), locations, model))
            sources.push_back(std::move(*found));
    }

    auto stop = co_await currentStopToken();
    // A loop, because several callers may wait for the same pass: the first to resume starts a new
    // one, and the others must then wait for that. The weak pointer is checked before the
    // condition reads m_state again.
    while (auto running = m_state->scanning) {
        co_await endOf(running);
        if (alive.expired() || stop.stop_requested())
            co_return std::nullopt;
    }
    if (stop.stop_requested())
        co_return std::nullopt;

    ReadList files;
    files.reserve(sources.size());
    for (const auto& found : sources)
        files.emplace_back(found.url, found.scope);
    // A pass of its own is needed even after waiting for another, since that one may have read a
    // different list.
    co_await endOf(startScan(std::move(files)));
    if (alive.expired())
        co_return std::nullopt;

    // Comes before the stop check, so what the pass has read reaches the model even if this caller
    // has given up.
    publishTags(sources, model);
    if (stop.stop_requested())
        co_return std::nullopt;
    co_return sources;
}

// Tries three places in turn: the locations fetched for the whole update, those remembered from
// earlier calls, and last the store. For a file in a folder, target.id is the folder and
// target.path the part below it, so "/n" and "a.md" give "/n/a.md".
Task<std::optional<BacklinkIndex::Source>> BacklinkIndex::source(LibraryDocument document,
    const ScanLocations& locations, AppModel& model)
{
    const auto& target = document.target;
    if (auto known = locations.find(target.id); known != locations.end()) {
        // Built before the document is moved, because `target` refers into it.
        auto url = target.kind == LibraryDocument::Target::Kind::folderFile ? known->second.first / target.path
                                                                            : known->second.first;
        co_return Source { std::move(document), std::move(url), known->second.second };
    }
    // A remembered location counts only while the document's path is unchanged; after a move it is
    // resolved afresh and replaced below.
    if (auto remembered = m_locations.find(target);
        remembered != m_locations.end() && remembered->second.path == document.path)
        co_return Source { std::move(document), remembered->second.url, remembered->second.scope };

    FileLocation location;
    try {
        location = co_await model.store().resolvedLocation(target.id);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    auto url = target.kind == LibraryDocument::Target::Kind::folderFile ? location.url / target.path : location.url;
    // Must stay ahead of the return, which moves the document that `target` refers to, and the url
    // as well.
    m_locations.insert_or_assign(target, Location { document.path, url, location.scopeURL });
    co_return Source { std::move(document), std::move(url), std::move(location.scopeURL) };
}

// Call it only when no pass is running, as update's loop makes sure. The run is recorded before
// the task starts, so other callers see it and wait.
std::shared_ptr<BacklinkIndex::ScanRun> BacklinkIndex::startScan(ReadList files)
{
    auto run = std::make_shared<ScanRun>();
    m_state->scanning = run;
    ++m_state->passes;
    // The cache is passed by value, so the worker reads its own copy while the main one stays
    // available.
    auto task = readPass(m_state, run, m_pool, std::move(files), m_state->cache);
    m_state->scanStop = startDetached(std::move(task));
    return run;
}

// Holds no reference to the index, only a weak one to its state, since the index may go while the
// worker reads. In that case the results are dropped.
Task<void> BacklinkIndex::readPass(std::weak_ptr<State> weakState, std::shared_ptr<ScanRun> run, WorkerPool& pool,
    ReadList files, Cache cache)
{
    BacklinkIndex::Cache read;
    try {
        read = co_await onWorker(pool, &BacklinkIndex::readEntries, std::move(files), std::move(cache));
    } catch (...) {
        // A stopped or failed pass merges nothing.
    }
    if (auto state = weakState.lock()) {
        // Entries that were read replace the old ones; entries for other files stay in the cache.
        for (auto& [key, entry] : read)
            state->cache.insert_or_assign(key, std::move(entry));
        // Cleared before the waiters are woken; otherwise update's loop would find this finished
        // run again and never move on.
        state->scanning = nullptr;
    }
    run->finish();
}

// Works on a copy of the model's tags and changes only the pointers behind these sources, so tags
// of other pointers stay. Documents without a pointer are skipped.
void BacklinkIndex::publishTags(const std::vector<Source>& sources, AppModel& model) const
{
    auto tags = model.fileTags.get();
    for (const auto& found : sources) {
        auto id = model.pointerID(found.document);
        if (!id)
            continue;
        auto entry = m_state->cache.find(pathKey(found.url));
        // A pointer without tags has no entry at all, so tags deleted from a file disappear here
        // too.
        if (entry == m_state->cache.end() || entry->second.tags.empty())
            tags.erase(*id);
        else
            tags.insert_or_assign(*id, entry->second.tags);
    }
    // The model is written to only when something differs.
    if (tags != model.fileTags.get())
        model.fileTags.set(std::move(tags));
}

bool BacklinkIndex::links(const Source& source, const std::string& key) const
{
    auto sourceKey = pathKey(source.url);
    // A document that links to itself is not its own backlink.
    if (sourceKey == key)
        return false;
    auto entry = m_state->cache.find(sourceKey);
    // A file that has no cache entry counts as not linking.
    return entry != m_state->cache.end() && entry->second.targets.contains(key);
}

Task<std::optional<std::vector<LibraryDocument>>> BacklinkIndex::backlinks(std::filesystem::path target,
    std::vector<LibraryDocument> candidates, AppModel& model)
{
    auto key = pathKey(target);
    auto sources = co_await update(std::move(candidates), model);
    // Nothing is passed on as nothing, so a caller can tell a stopped search from one that found
    // no links.
    if (!sources)
        co_return std::nullopt;
    std::vector<LibraryDocument> linking;
    for (auto& found : *sources) {
        if (links(found, key))
            linking.push_back(std::move(found.document));
    }
    // Stable, so documents whose names compare equal keep the order in which they were given.
    std::stable_sort(linking.begin(), linking.end(), [](const LibraryDocument& a, const LibraryDocument& b) {
        return localizedStandardCompare(a.name, b.name) < 0;
    });
    co_return linking;
}

}
