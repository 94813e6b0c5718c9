#pragma once

#include <PlatformKit/Task.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace ostrel {

// `co_await CallbackAwaiter(start)`: `start` is handed a callback, and the awaiting coroutine
// resumes where that is first called; later calls, and calls after the coroutine is gone, do
// nothing. With `done` the coroutine goes on at once and `start` is never called.
class [[nodiscard]] CallbackAwaiter {
public:
    using Start = std::function<void(std::function<void()>)>;

    explicit CallbackAwaiter(Start start, bool done = false)
        : m_start(std::move(start))
        , m_done(done)
    {
    }
    CallbackAwaiter(CallbackAwaiter&&) = default;
    ~CallbackAwaiter()
    {
        if (m_resumer)
            m_resumer->abandon();
    }

    bool await_ready() const noexcept { return m_done; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_resumer = std::make_shared<detail::Resumer>(handle);
        m_start([resumer = m_resumer] { resumer->resume(); });
    }
    void await_resume() const noexcept { }

private:
    Start m_start;
    bool m_done;
    std::shared_ptr<detail::Resumer> m_resumer;
};

}
