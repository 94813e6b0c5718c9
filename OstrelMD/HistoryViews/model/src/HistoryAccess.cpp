#include <HistoryViews/HistoryAccess.h>

#include <PlatformKit/WorkerPool.h>

namespace ostrel {

namespace {

// Resumes the awaiting task when the recorder calls back on the main loop.
class RecorderCallbackAwaiter {
public:
    using Start = std::function<void(std::function<void()>)>;

    explicit RecorderCallbackAwaiter(Start start)
        : m_start(std::move(start))
    {
    }
    RecorderCallbackAwaiter(RecorderCallbackAwaiter&&) = default;
    ~RecorderCallbackAwaiter()
    {
        if (m_resumer)
            m_resumer->abandon();
    }

    bool await_ready() const noexcept { return false; }
    template<class Promise>
    void await_suspend(std::coroutine_handle<Promise> handle)
    {
        m_resumer = std::make_shared<detail::Resumer>(handle);
        m_start([resumer = m_resumer] { resumer->resume(); });
    }
    void await_resume() const noexcept { }

private:
    Start m_start;
    std::shared_ptr<detail::Resumer> m_resumer;
};

}

Task<std::vector<FileVersion>> HistoryAccess::versions(Uuid pointerID) const
{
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
    RecorderCallbackAwaiter waiting([&recorder = m_recorder](std::function<void()> resume) {
        recorder.queuedFlag([](HistoryStore&) {}, [resume](bool) { resume(); });
    });
    co_await std::move(waiting);
}

Task<void> HistoryAccess::keep(Uuid pointerID, std::string data, std::filesystem::path url) const
{
    RecorderCallbackAwaiter waiting([&recorder = m_recorder, pointerID, data = std::move(data), url](std::function<void()> resume) mutable {
        recorder.keep(pointerID, std::move(data), url, std::move(resume));
    });
    co_await std::move(waiting);
}

}
