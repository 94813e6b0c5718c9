/*
 * Runs blocking history store calls on worker threads and turns the recorder's callbacks into
 * tasks that can be awaited.
 */
#include <HistoryViews/HistoryAccess.h>

#include <PlatformKit/CallbackAwaiter.h>
#include <PlatformKit/WorkerPool.h>

namespace ostrel {

Task<std::vector<FileVersion>> HistoryAccess::versions(Uuid pointerID) const
{
    // The lambda shares ownership, so the store lives until the call ends. The call needs a store:
    // the pointer is used without a null check.
    auto read = [store = m_store, pointerID] { return store->versions(pointerID); };
    co_return co_await onWorker(m_pool, std::move(read));
}

Task<std::string> HistoryAccess::data(FileVersion version) const
{
    auto read = [store = m_store, version] { return store->data(version); };
    co_return co_await onWorker(m_pool, std::move(read));
}

Task<void> HistoryAccess::name(Uuid id, std::optional<std::string> name) const
{
    auto write = [store = m_store, id, name] { store->name(id, name); };
    co_await onWorker(m_pool, std::move(write));
}

Task<void> HistoryAccess::drained() const
{
    CallbackAwaiter waiting([&recorder = m_recorder](std::function<void()> resume) {
        // The job does nothing; its completion only marks its place in the queue. The flag is
        // ignored, so waiting ends whatever it says.
        recorder.queuedFlag([](HistoryStore&) {}, [resume](bool) { resume(); });
    });
    co_await std::move(waiting);
}

Task<void> HistoryAccess::keep(Uuid pointerID, std::string data, std::filesystem::path url) const
{
    CallbackAwaiter waiting([&recorder = m_recorder, pointerID, data = std::move(data), url](std::function<void()> resume) mutable {
        recorder.keep(pointerID, std::move(data), url, std::move(resume));
    });
    co_await std::move(waiting);
}

}
