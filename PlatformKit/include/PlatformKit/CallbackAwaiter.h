#pragma once

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Task.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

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

// Resumes on a later turn of the main loop once the callback it adds to `waiters` is called; at
// once with `done`. Built outside the awaiting coroutine: this compiler spoils the captures of a
// lambda made inside a co_await (the sanitizer saw a bad free of one).
inline CallbackAwaiter postedWhenCalled(std::vector<std::function<void()>>& waiters, bool done = false)
{
    return CallbackAwaiter([&waiters](std::function<void()> resume) { waiters.push_back([resume] { MainLoop::post(resume); }); }, done);
}

}
