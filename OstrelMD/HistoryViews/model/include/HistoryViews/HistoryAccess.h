#pragma once

#include <HistoryKit/FileVersion.h>
#include <HistoryKit/HistoryRecorder.h>
#include <HistoryKit/HistoryStore.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/Uuid.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class Clock;
class WorkerPool;

// The slice of the application model that the history views use: the recorder, its store (none
// when history could not be opened) and where blocking store work runs. Main thread only.
class HistoryAccess {
public:
    HistoryAccess(HistoryRecorder& recorder, std::shared_ptr<HistoryStore> store, WorkerPool& pool, Clock& clock)
        : m_recorder(recorder)
        , m_store(std::move(store))
        , m_pool(pool)
        , m_clock(clock)
    {
    }
    virtual ~HistoryAccess() = default;
    HistoryAccess(const HistoryAccess&) = delete;
    HistoryAccess& operator=(const HistoryAccess&) = delete;

    HistoryRecorder& recorder() const { return m_recorder; }
    const std::shared_ptr<HistoryStore>& store() const { return m_store; }
    WorkerPool& pool() const { return m_pool; }
    Clock& clock() const { return m_clock; }

    // Store calls on a worker; each throws what the store throws.
    Task<std::vector<FileVersion>> versions(Uuid pointerID) const;
    Task<std::string> data(FileVersion version) const;
    Task<void> name(Uuid id, std::optional<std::string> name) const;

    // Resumes once every job queued on the recorder before it has run.
    Task<void> drained() const;
    // Records `data` as a kept version and resumes once it and all earlier jobs have run.
    virtual Task<void> keep(Uuid pointerID, std::string data, std::filesystem::path url) const;

private:
    HistoryRecorder& m_recorder;
    std::shared_ptr<HistoryStore> m_store;
    WorkerPool& m_pool;
    Clock& m_clock;
};

}
