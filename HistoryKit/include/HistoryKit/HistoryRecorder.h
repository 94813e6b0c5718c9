#pragma once

#include <HistoryKit/HistoryKeep.h>
#include <HistoryKit/HistoryPruning.h>
#include <HistoryKit/HistoryStore.h>
#include <PlatformKit/Uuid.h>
#include <HistoryKit/VersionSource.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/MainLoop.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

class SerialQueue;

// Decides when a document's version is taken and feeds the history store one job at a time, in
// the order the jobs were queued, on a worker thread of its own (so flush() can wait for exactly
// this work). Everything but the jobs runs on the main thread: call every member there;
// completions are posted back to the main loop. Failures are logged in the "app" category.
//
// Without a store (it could not be opened) nothing is recorded: sessions still open and end,
// jobs are dropped and queued store runs answer empty.
class HistoryRecorder {
public:
    // A store job. It may throw; a failing job is logged and the next one runs.
    using Job = std::function<void(HistoryStore&)>;

    // Where a library document is; `isRemote` for a GitHub document.
    struct Location {
        std::filesystem::path url;
        bool isRemote = false;
    };
    // Resolves a pointer to its location (the library store's resolvedLocation) and answers on
    // the main thread, empty when the pointer is unknown or its file cannot be found.
    using LocationResolver = std::function<void(const Uuid&, std::function<void(std::optional<Location>)>)>;

    enum class SaveKind { explicitSave, autosave };

    // Content above this many bytes is not recorded by saves, reads or outside changes.
    static constexpr std::int64_t sizeLimit = 16777216;
    static constexpr Duration defaultSessionPause = std::chrono::seconds(120);

    // `store` may be null (history is off); `clock` times the editing sessions and dates versions.
    HistoryRecorder(std::shared_ptr<HistoryStore> store, Clock& clock);
    // Jobs not started yet are abandoned (call flush() first to give them time); a running job is
    // waited for. Pending completions are never called.
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    bool hasStore() const { return m_store != nullptr; }
    Duration sessionPause() const { return m_sessionPause; }
    void setSessionPause(Duration pause) { m_sessionPause = pause; }

    // Queue.
    void enqueue(Job job);
    // Runs `operation` in its place in the queue and hands its result to `completion` on the main
    // thread; empty when there is no store or the operation failed (logged "History could not be kept").
    template<typename T>
    void run(std::function<T(HistoryStore&)> operation, std::function<void(std::optional<T>)> completion);
    void queuedPruning(std::function<HistoryPruning(HistoryStore&)> operation,
        std::function<void(std::optional<HistoryPruning>)> completion);
    void queuedCount(std::function<std::int64_t(HistoryStore&)> operation,
        std::function<void(std::optional<std::int64_t>)> completion);
    // `completion` receives true on success.
    void queuedFlag(std::function<void(HistoryStore&)> operation, std::function<void(bool)> completion);

    // Store operations for the queued runs: pruning with the default budget, the current date
    // and the user's calendar; the space the blobs take; clearing everything.
    std::function<HistoryPruning(HistoryStore&)> prune(HistoryKeep keep) const;
    static std::function<std::int64_t(HistoryStore&)> spaceUsed();
    static std::function<void(HistoryStore&)> clearAll();

    // A job recording `data` with the given source; `date` is when the event happened.
    static Job recordingJob(std::string data, const Uuid& pointerID, VersionSource source, std::string fileName,
        std::string path, Date date, std::optional<std::string> note = std::nullopt);
    // A job body: records a read as `opened` when the pointer has no versions, else `changedOutside`.
    static void recordRead(HistoryStore& store, const Uuid& pointerID, const std::string& data,
        const std::string& fileName, const std::string& path, Date date);

    // Sessions and recordings.
    void recordSave(const Uuid& pointerID, std::string data, const std::filesystem::path& url, SaveKind kind);
    void finishSession(const Uuid& pointerID);
    void finishAllSessions();
    bool hasSession(const Uuid& pointerID) const;
    void recordOpened(const Uuid& pointerID, std::string data, const std::filesystem::path& url);
    // Records the current content as `kept` (no size limit); `done` runs on the main thread once
    // that and every job queued before it have finished (or failed).
    void keep(const Uuid& pointerID, std::string data, const std::filesystem::path& url, std::function<void()> done);
    // Records the current file content of each pointer, for the pointers not being edited.
    void recordOutsideChanges(const std::set<Uuid>& pointerIDs, const LocationResolver& resolve);
    // Ends every session and blocks until the queued work is done or `timeout` (whole seconds) passes.
    void flush(Duration timeout);

    // The file's bytes when it is a regular file of at most `sizeLimit` bytes; empty otherwise. A
    // coordinated read (CoordinatedFile): it waits while the file is being written in place through
    // the coordinator. Blocks, so call it off the main thread.
    static std::optional<std::string> readLimited(const std::filesystem::path& path);

private:
    struct Session {
        std::string data;
        std::filesystem::path url;
        Timer timer;
    };

    void enqueueRun(std::function<void()> body);
    void recordOutsideChange(const Uuid& pointerID, const LocationResolver& resolve);

    std::shared_ptr<HistoryStore> m_store;
    Clock& m_clock;
    Duration m_sessionPause = defaultSessionPause;
    std::unordered_map<Uuid, Session> m_sessions;
    // Lets work that comes back to the main thread see whether the recorder still exists.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::unique_ptr<SerialQueue> m_jobs;
    std::unique_ptr<SerialQueue> m_reads;
};

template<typename T>
void HistoryRecorder::run(std::function<T(HistoryStore&)> operation, std::function<void(std::optional<T>)> completion)
{
    auto deliver = [alive = std::weak_ptr<int>(m_alive), completion](std::optional<T> result) {
        MainLoop::post([alive, completion, result = std::move(result)]() mutable {
            if (alive.lock() && completion)
                completion(std::move(result));
        });
    };
    if (!m_store) {
        deliver(std::nullopt);
        return;
    }
    enqueueRun([store = m_store, operation = std::move(operation), deliver] {
        std::optional<T> result;
        try {
            result = operation(*store);
        } catch (const std::exception& error) {
            Logger(LogCategory::app).error("History could not be kept: %{public}s", error.what());
        } catch (...) {
            Logger(LogCategory::app).error("History could not be kept: %{public}s", "unknown error");
        }
        deliver(std::move(result));
    });
}

}
