/*
 * Turns opens, saves and outside changes of documents into versions, recorded by jobs on m_jobs so
 * that callers need not wait for the store. Autosaved content first rests in m_sessions, one entry
 * per pointer, until its timer, a reopening, a keep or a flush turns it into an "edited" version;
 * an explicit save discards it instead. Outside changes are read on m_reads and come back through
 * the main loop before they are queued. Without a store nothing is recorded. Sessions still
 * pending at destruction are lost unless flush ran before.
 */
#include <HistoryKit/HistoryRecorder.h>

#include <PlatformKit/SerialQueue.h>

#include <HistoryKit/HistoryError.h>

#include <FileAccessKit/CoordinatedFile.h>

#include <unicode/calendar.h>

#include <stdexcept>

namespace ostrel {

namespace {

std::string fileNameOf(const std::filesystem::path& url)
{
    return url.filename().string();
}

}

HistoryRecorder::HistoryRecorder(std::shared_ptr<HistoryStore> store, Clock& clock)
    : m_store(std::move(store))
    , m_clock(clock)
    , m_jobs(std::make_unique<SerialQueue>())
    , m_reads(std::make_unique<SerialQueue>())
{
}

HistoryRecorder::~HistoryRecorder()
{
    // m_alive goes first, so callbacks still waiting on the main loop find their weak pointer
    // expired and leave the members alone.
    m_alive.reset();
    m_sessions.clear();
    m_reads.reset();
    m_jobs.reset();
}

void HistoryRecorder::enqueue(Job job)
{
    if (!m_store)
        return;
    // The job holds its own reference to the store, and exceptions end inside it, so a failed
    // recording is logged and does not reach the queue.
    m_jobs->post([store = m_store, job = std::move(job)] {
        try {
            job(*store);
        } catch (const std::exception& error) {
            Logger(LogCategory::app).error("History could not record: %{public}s", error.what());
        } catch (...) {
            Logger(LogCategory::app).error("History could not record: %{public}s", "unknown error");
        }
    });
}

void HistoryRecorder::enqueueRun(std::function<void()> body)
{
    // Posts body as it is, without the null-store check and the exception guard that enqueue adds.
    m_jobs->post(std::move(body));
}

void HistoryRecorder::queuedPruning(std::function<HistoryPruning(HistoryStore&)> operation,
    std::function<void(std::optional<HistoryPruning>)> completion)
{
    run<HistoryPruning>(std::move(operation), std::move(completion));
}

void HistoryRecorder::queuedCount(std::function<std::int64_t(HistoryStore&)> operation,
    std::function<void(std::optional<std::int64_t>)> completion)
{
    run<std::int64_t>(std::move(operation), std::move(completion));
}

void HistoryRecorder::queuedFlag(std::function<void(HistoryStore&)> operation, std::function<void(bool)> completion)
{
    run<bool>(
        [operation = std::move(operation)](HistoryStore& store) {
            // The operation returns nothing, so true is supplied to show that it ran to its end;
            // completion gets false when the result is empty.
            operation(store);
            return true;
        },
        [completion = std::move(completion)](std::optional<bool> result) {
            if (completion)
                completion(result.has_value());
        });
}

std::function<HistoryPruning(HistoryStore&)> HistoryRecorder::prune(HistoryKeep keep) const
{
    // The time is taken when the pruning is requested, so waiting in the queue does not move the
    // cutoff. The calendar is created later, when the job runs.
    return [keep, now = m_clock.date()](HistoryStore& store) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
        if (U_FAILURE(status) || !calendar)
            throw std::runtime_error("the user's calendar is not available");
        return store.prune(keep, HistoryStore::defaultBudget, now, *calendar);
    };
}

std::function<std::int64_t(HistoryStore&)> HistoryRecorder::spaceUsed()
{
    return [](HistoryStore& store) { return store.spaceUsed(); };
}

std::function<void(HistoryStore&)> HistoryRecorder::clearAll()
{
    return [](HistoryStore& store) { store.clear(); };
}

HistoryRecorder::Job HistoryRecorder::recordingJob(std::string data, const Uuid& pointerID, VersionSource source,
    std::string fileName, std::string path, Date date, std::optional<std::string> note)
{
    return [data = std::move(data), pointerID, source, fileName = std::move(fileName), path = std::move(path), date,
               note = std::move(note)](HistoryStore& store) {
        store.record(data, pointerID, source, fileName, path, date, std::nullopt, note);
    };
}

void HistoryRecorder::recordRead(HistoryStore& store, const Uuid& pointerID, const std::string& data,
    const std::string& fileName, const std::string& path, Date date)
{
    // The count is read when the job runs, so versions recorded while it waited are included.
    // Content equal to the latest version adds nothing, so reopening an unchanged file leaves the
    // history as it was.
    auto source = store.versionCount(pointerID) == 0 ? VersionSource::opened : VersionSource::changedOutside;
    store.record(data, pointerID, source, fileName, path, date);
}

void HistoryRecorder::recordSave(const Uuid& pointerID, std::string data, const std::filesystem::path& url, SaveKind kind)
{
    // Content of exactly sizeLimit bytes is still accepted; larger content is ignored before the
    // sessions are touched.
    if (static_cast<std::int64_t>(data.size()) > sizeLimit)
        return;
    if (kind == SaveKind::explicitSave) {
        // The pending autosaved bytes are superseded by what the user saved.
        m_sessions.erase(pointerID);
        enqueue(recordingJob(std::move(data), pointerID, VersionSource::saved, fileNameOf(url), url.string(),
            m_clock.date()));
        return;
    }
    // The timer belongs to the session, which belongs to this recorder: it cannot outlive either.
    auto timer = m_clock.schedule(m_sessionPause, [this, pointerID] { finishSession(pointerID); });
    // Another autosave replaces content, url and timer together, which restarts the pause: three
    // autosaves, each within the pause of the one before, yield one version with the third's
    // bytes.
    m_sessions.insert_or_assign(pointerID, Session { std::move(data), url, std::move(timer) });
}

void HistoryRecorder::finishSession(const Uuid& pointerID)
{
    auto found = m_sessions.find(pointerID);
    if (found == m_sessions.end())
        return;
    // The session is moved out before the erase, which would otherwise destroy the content the job
    // still needs.
    auto session = std::move(found->second);
    m_sessions.erase(found);
    session.timer.cancel();
    enqueue(recordingJob(std::move(session.data), pointerID, VersionSource::edited, fileNameOf(session.url),
        session.url.string(), m_clock.date()));
}

void HistoryRecorder::finishAllSessions()
{
    // The keys are copied first because finishSession erases from m_sessions, which would
    // invalidate the iterator of a loop over the map.
    std::vector<Uuid> pointers;
    pointers.reserve(m_sessions.size());
    for (const auto& [pointer, session] : m_sessions)
        pointers.push_back(pointer);
    for (const auto& pointer : pointers)
        finishSession(pointer);
}

bool HistoryRecorder::hasSession(const Uuid& pointerID) const
{
    return m_sessions.contains(pointerID);
}

void HistoryRecorder::recordOpened(const Uuid& pointerID, std::string data, const std::filesystem::path& url)
{
    if (static_cast<std::int64_t>(data.size()) > sizeLimit)
        return;
    // Unrecorded edits go in before the content that was read.
    finishSession(pointerID);
    enqueue([pointerID, data = std::move(data), fileName = fileNameOf(url), path = url.string(),
                date = m_clock.date()](HistoryStore& store) { recordRead(store, pointerID, data, fileName, path, date); });
}

void HistoryRecorder::keep(const Uuid& pointerID, std::string data, const std::filesystem::path& url,
    std::function<void()> done)
{
    finishSession(pointerID);
    // Queued behind the recording job, so done follows the attempt to record, even a failed one,
    // since enqueue catches the exception. It is called on the main loop, and dropped if the
    // recorder is gone by then.
    auto notify = [alive = std::weak_ptr<int>(m_alive), done = std::move(done)] {
        MainLoop::post([alive, done] {
            if (alive.lock() && done)
                done();
        });
    };
    if (!m_store) {
        notify();
        return;
    }
    enqueue(recordingJob(std::move(data), pointerID, VersionSource::kept, fileNameOf(url), url.string(), m_clock.date()));
    enqueueRun(std::move(notify));
}

void HistoryRecorder::recordOutsideChanges(const std::set<Uuid>& pointerIDs, const LocationResolver& resolve)
{
    if (!m_store)
        return;
    for (const auto& pointer : pointerIDs) {
        // A document being edited belongs to its editor; its sessions record it.
        if (!hasSession(pointer))
            recordOutsideChange(pointer, resolve);
    }
}

void HistoryRecorder::recordOutsideChange(const Uuid& pointerID, const LocationResolver& resolve)
{
    resolve(pointerID, [this, alive = std::weak_ptr<int>(m_alive), pointerID](std::optional<Location> location) {
        // Should the answer come after the recorder is destroyed, the expired pointer stops it
        // here, before any member is used.
        if (!alive.lock() || !location || location->isRemote)
            return;
        m_reads->post([this, alive, pointerID, url = location->url] {
            auto data = readLimited(url);
            MainLoop::post([this, alive, pointerID, url, data = std::move(data)]() mutable {
                // The session test is repeated because editing may have begun while the file was
                // being read. Empty data means that the read failed.
                if (!alive.lock() || !data || hasSession(pointerID))
                    return;
                enqueue(recordingJob(std::move(*data), pointerID, VersionSource::changedOutside, fileNameOf(url),
                    url.string(), m_clock.date()));
            });
        });
    });
}

void HistoryRecorder::flush(Duration timeout)
{
    // Sessions are finished first so that their jobs are already queued when the wait begins.
    finishAllSessions();
    if (!m_store)
        return;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    m_jobs->waitUntilIdle(std::chrono::steady_clock::now() + seconds);
}

std::optional<std::string> HistoryRecorder::readLimited(const std::filesystem::path& path)
{
    // The coordinated read waits for a safe write or restore of the same file to finish, refuses
    // what is not a regular file without blocking on it (a FIFO at the path) and stops at the limit.
    try {
        auto bytes = CoordinatedFile::read(path, static_cast<std::uint64_t>(sizeLimit));
        return std::string(bytes.begin(), bytes.end());
    } catch (const std::exception&) {
        // A failed read becomes an empty optional, on which recordOutsideChange records nothing.
        return std::nullopt;
    }
}

}
