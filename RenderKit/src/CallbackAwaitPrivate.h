#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace ostrel::render {

// `co_await awaitCallback<T>(start)`: calls `start` with a function that delivers the value,
// at once or later on the main thread, and resumes the awaiting coroutine with it. A delivery
// after the coroutine was destroyed, or a second delivery, is ignored.
template<class T>
class CallbackAwaiter {
public:
    using Deliver = std::function<void(T)>;

    explicit CallbackAwaiter(std::function<void(Deliver)> start)
        : m_start(std::move(start))
    {
    }
    CallbackAwaiter(CallbackAwaiter&&) = default;
    ~CallbackAwaiter()
    {
        if (m_state)
            m_state->alive = false;
    }

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle)
    {
        m_state->handle = handle;
        std::weak_ptr<State> weak = m_state;
        m_start([weak](T value) {
            auto state = weak.lock();
            if (!state || !state->alive || state->value)
                return;
            state->value.emplace(std::move(value));
            if (state->suspended)
                state->handle.resume();
        });
        if (m_state->value)
            return false;
        m_state->suspended = true;
        return true;
    }
    T await_resume() { return std::move(*m_state->value); }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> handle;
        bool suspended = false;
        bool alive = true;
    };
    std::function<void(Deliver)> m_start;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

template<class T>
CallbackAwaiter<T> awaitCallback(std::function<void(typename CallbackAwaiter<T>::Deliver)> start)
{
    return CallbackAwaiter<T>(std::move(start));
}

}
