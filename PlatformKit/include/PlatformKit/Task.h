#pragma once

#include <PlatformKit/Clock.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Outcome.h>
#include <PlatformKit/WorkerPool.h>

#include <cassert>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>

// Asynchronous algorithms as coroutines that live on the main thread:
//
//     Task<Summary> Controller::refresh(std::filesystem::path path)
//     {
//         auto text = co_await onWorker(m_pool, readFile, path); // readFile(path) on a worker
//         co_await sleepFor(m_clock, 200ms);
//         co_return co_await summarise(std::move(text)); // another Task<Summary>
//     }
//
// - A task starts when it is awaited or handed to startDetached() (main thread only), never
//   on creation. It runs on the main thread and every suspension resumes there.
// - Cancellation: requestStop() (or the stop source from stopSource()) asks the task to stop.
//   A task that awaits another passes its stop on to it. A stopped task does not finish the
//   operation it waits for: at its next suspension (or at once if suspended) the co_await
//   throws Cancelled, which unwinds the coroutine like any exception. Catch it only to clean up.
// - An exception leaving the coroutine is rethrown to whoever awaits the task, or handed to
//   startDetached()'s callback.
// - Destroying a Task destroys its suspended coroutine (running destructors of its locals),
//   and pending timers and worker results for it are dropped. A worker job therefore gets
//   copies of its inputs, never references to the coroutine's locals.
// - Coroutines take their parameters by value: a reference parameter may dangle once the
//   coroutine has suspended. A member coroutine uses its object after every suspension, so
//   the object stops its tasks when it is destroyed (keep their stop sources, or a KeyedTask).
// - g++ 12 destroys an aggregate or capturing-lambda temporary that is created inside a
//   co_await expression twice. Build such values in a named local first and move them in,
//   or pass their parts as arguments (see onWorker).

namespace ostrel {

template<class T = void>
class Task;

namespace detail {

// Resumes a suspended coroutine at most once, on the main thread: a result, a timer and a
// stop request may race to wake it, and the coroutine may be gone by the time they arrive.
class Resumer {
public:
    explicit Resumer(std::coroutine_handle<> handle)
        : m_handle(handle)
    {
    }

    void resume()
    {
        if (std::exchange(m_finished, true))
            return;
        m_handle.resume();
    }
    // The awaiting coroutine was destroyed; whatever arrives later is ignored.
    void abandon() { m_finished = true; }

private:
    std::coroutine_handle<> m_handle;
    bool m_finished = false;
};

// A stop request may come from any thread; the wake-up always goes through the main loop.
struct ResumeOnStop {
    std::shared_ptr<Resumer> resumer;
    void operator()() const
    {
        MainLoop::post([resumer = resumer] { resumer->resume(); });
    }
};

class TaskPromiseBase {
public:
    std::suspend_always initial_suspend() noexcept { return {}; }

    // A finished task hands control straight to whoever awaited it, unless it finished
    // without suspending: then the awaiter is still inside its await_suspend and simply
    // carries on, so loops over quick tasks do not deepen the stack.
    struct ResumeContinuation {
        bool await_ready() noexcept { return false; }
        template<class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept
        {
            auto& promise = self.promise();
            if (promise.m_startingInline || !promise.m_continuation)
                return std::noop_coroutine();
            return promise.m_continuation;
        }
        void await_resume() noexcept { }
    };
    ResumeContinuation final_suspend() noexcept { return {}; }

    // Runs the task until it first suspends or finishes; returns whether it finished.
    bool startInline(std::coroutine_handle<> self, std::coroutine_handle<> continuation)
    {
        m_continuation = continuation;
        m_startingInline = true;
        self.resume();
        m_startingInline = false;
        return self.done();
    }

    std::stop_source& stopSource() { return m_stopSource; }
    std::stop_token stopToken() const { return m_stopSource.get_token(); }

private:
    std::stop_source m_stopSource;
    std::coroutine_handle<> m_continuation;
    bool m_startingInline = false;
};

template<class T>
class TaskPromise : public TaskPromiseBase {
public:
    Task<T> get_return_object() { return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this)); }
    void unhandled_exception() { m_outcome.emplace(Outcome<T>::failure(std::current_exception())); }
    template<class Value>
    void return_value(Value&& value)
    {
        m_outcome.emplace(Outcome<T>::success(std::forward<Value>(value)));
    }
    Outcome<T> takeOutcome() { return std::move(*m_outcome); }

private:
    std::optional<Outcome<T>> m_outcome;
};

template<>
class TaskPromise<void> : public TaskPromiseBase {
public:
    Task<void> get_return_object();
    void unhandled_exception() { m_outcome.emplace(Outcome<void>::failure(std::current_exception())); }
    void return_void() { m_outcome.emplace(Outcome<void>::success()); }
    Outcome<void> takeOutcome() { return std::move(*m_outcome); }

private:
    std::optional<Outcome<void>> m_outcome;
};

// Our awaitables need the awaiting task's stop token; a coroutine without one never stops.
template<class Promise>
std::stop_token stopTokenOf(std::coroutine_handle<Promise> handle)
{
    if constexpr (std::is_base_of_v<TaskPromiseBase, Promise>)
        return handle.promise().stopToken();
    else
        return {};
}

}

template<class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;

    Task() = default;
    explicit Task(std::coroutine_handle<promise_type> handle)
        : m_handle(handle)
    {
    }
    Task(Task&& other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    {
    }
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            destroy();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { destroy(); }

    bool isValid() const { return static_cast<bool>(m_handle); }
    bool isDone() const { return m_handle && m_handle.done(); }

    void requestStop() { m_handle.promise().stopSource().request_stop(); }
    // Shares the task's stop state, so it can be stopped from elsewhere (any thread).
    std::stop_source stopSource() const { return m_handle.promise().stopSource(); }

    class Awaiter {
    public:
        explicit Awaiter(std::coroutine_handle<promise_type> child)
            : m_child(child)
        {
        }

        bool await_ready() const noexcept { return false; }

        template<class Promise>
        bool await_suspend(std::coroutine_handle<Promise> parent)
        {
            m_parentStop = detail::stopTokenOf(parent);
            if (m_parentStop.stop_requested())
                return false;
            m_stopChild.emplace(m_parentStop, ForwardStop { m_child.promise().stopSource() });
            const bool finished = m_child.promise().startInline(m_child, parent);
            return !finished;
        }

        T await_resume()
        {
            m_stopChild.reset();
            if (m_parentStop.stop_requested())
                throw Cancelled();
            return m_child.promise().takeOutcome().value();
        }

    private:
        struct ForwardStop {
            std::stop_source child;
            void operator()() { child.request_stop(); }
        };

        std::coroutine_handle<promise_type> m_child;
        std::stop_token m_parentStop;
        std::optional<std::stop_callback<ForwardStop>> m_stopChild;
    };

    // Starts the task and waits for its result (or exception). A task is awaited once.
    Awaiter operator co_await() && noexcept
    {
        assert(m_handle && !m_handle.done());
        return Awaiter(m_handle);
    }

private:
    void destroy()
    {
        if (m_handle)
            std::exchange(m_handle, {}).destroy();
    }

    std::coroutine_handle<promise_type> m_handle;
};

inline Task<void> detail::TaskPromise<void>::get_return_object()
{
    return Task<void>(std::coroutine_handle<TaskPromise>::from_promise(*this));
}

// `co_await sleepFor(clock, 2s)`: resumes once `duration` has passed on `clock`.
class [[nodiscard]] SleepAwaiter {
public:
    SleepAwaiter(Clock& clock, Duration duration)
        : m_clock(clock)
        , m_duration(duration)
    {
    }
    SleepAwaiter(SleepAwaiter&&) = delete;
    ~SleepAwaiter()
    {
        if (m_resumer)
            m_resumer->abandon();
    }

    bool await_ready() const noexcept { return false; }

    template<class Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle)
    {
        m_stop = detail::stopTokenOf(handle);
        if (m_stop.stop_requested())
            return false;
        m_resumer = std::make_shared<detail::Resumer>(handle);
        m_timer = m_clock.schedule(m_duration, [resumer = m_resumer] { resumer->resume(); });
        m_wakeOnStop.emplace(m_stop, detail::ResumeOnStop { m_resumer });
        return true;
    }

    void await_resume()
    {
        m_wakeOnStop.reset();
        m_timer.cancel();
        if (m_stop.stop_requested())
            throw Cancelled();
    }

private:
    Clock& m_clock;
    Duration m_duration;
    std::stop_token m_stop;
    std::shared_ptr<detail::Resumer> m_resumer;
    Timer m_timer;
    std::optional<std::stop_callback<detail::ResumeOnStop>> m_wakeOnStop;
};

inline SleepAwaiter sleepFor(Clock& clock, Duration duration)
{
    return SleepAwaiter(clock, duration);
}

// Where worker jobs can run: a WorkerPool or a Strand.
template<class Executor>
concept JobExecutor = requires(Executor& executor, std::function<void(std::stop_token)> job, std::stop_token stop) {
    executor.submit(std::move(job), stop);
};

// `co_await onWorker(pool, job)`: runs `job` (taking a std::stop_token, or nothing) on the
// pool and resumes on the main thread with its value, or rethrows its exception. The job's
// token stops with the awaiting task.
template<JobExecutor Executor, class Job>
class [[nodiscard]] WorkerJobAwaiter {
public:
    using Result = detail::JobResult<Job>;

    WorkerJobAwaiter(Executor& pool, Job job)
        : m_pool(pool)
        , m_job(std::move(job))
    {
    }
    WorkerJobAwaiter(WorkerJobAwaiter&&) = default;
    ~WorkerJobAwaiter()
    {
        if (m_state)
            m_state->abandon();
    }

    bool await_ready() const noexcept { return false; }

    template<class Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle)
    {
        m_stop = detail::stopTokenOf(handle);
        if (m_stop.stop_requested())
            return false;
        m_state = std::make_shared<State>(handle);
        m_pool.submit(detail::shareCallable(
                          [delivery = std::make_shared<Delivery>(m_state), job = std::move(m_job)](std::stop_token token) mutable {
                              auto outcome = Outcome<Result>::capture([&] { return detail::invokeJob(job, token); });
                              if (token.stop_requested())
                                  outcome = Outcome<Result>::failure(std::make_exception_ptr(Cancelled()));
                              delivery->deliver(std::move(outcome));
                          }),
            m_stop);
        m_wakeOnStop.emplace(m_stop, detail::ResumeOnStop { m_state });
        return true;
    }

    Result await_resume()
    {
        m_wakeOnStop.reset();
        if (m_stop.stop_requested())
            throw Cancelled();
        return std::move(*m_state->outcome).value();
    }

private:
    struct State : detail::Resumer {
        using Resumer::Resumer;
        std::optional<Outcome<Result>> outcome;
    };

    // Hands the job's outcome to the main loop. A job the pool drops unrun (it shut down, or
    // the task stopped first) delivers Cancelled, so the task never waits forever.
    class Delivery {
    public:
        explicit Delivery(std::shared_ptr<State> state)
            : m_state(std::move(state))
        {
        }
        ~Delivery()
        {
            if (m_state)
                deliver(Outcome<Result>::failure(std::make_exception_ptr(Cancelled())));
        }
        void deliver(Outcome<Result> outcome)
        {
            MainLoop::post(detail::shareCallable(
                [state = std::exchange(m_state, nullptr), outcome = std::move(outcome)]() mutable {
                    state->outcome.emplace(std::move(outcome));
                    state->resume();
                }));
        }

    private:
        std::shared_ptr<State> m_state;
    };

    Executor& m_pool;
    Job m_job;
    std::stop_token m_stop;
    std::shared_ptr<State> m_state;
    std::optional<std::stop_callback<detail::ResumeOnStop>> m_wakeOnStop;
};

// `co_await onWorker(pool, job, inputs...)`: runs job(inputs..., stopToken) (or job(inputs...))
// on the pool (or a Strand). The inputs are moved into the job, so a plain function or a
// capture-less lambda can take everything it needs as arguments:
//
//     auto text = co_await onWorker(m_pool, readFile, path);
//
// A capturing lambda must be a named local, moved in: g++ 12 destroys a capturing lambda
// that is written inside the co_await expression twice.
//
//     auto check = [client = m_client, token](std::stop_token stop) { return client->user(token, stop); };
//     auto user = co_await onWorker(m_pool, std::move(check));
template<JobExecutor Executor, class Job, class... Inputs>
auto onWorker(Executor& pool, Job job, Inputs... inputs)
{
    auto bound = [job = std::move(job), ... inputs = std::move(inputs)](std::stop_token token) mutable {
        if constexpr (std::is_invocable_v<Job&, Inputs..., std::stop_token>)
            return job(std::move(inputs)..., std::move(token));
        else
            return job(std::move(inputs)...);
    };
    return WorkerJobAwaiter<Executor, decltype(bound)>(pool, std::move(bound));
}

// `co_await currentStopToken()`: the running task's own stop token, to hand to other work.
struct CurrentStopToken {
    std::stop_token token;
    bool await_ready() const noexcept { return false; }
    template<class Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) noexcept
    {
        token = detail::stopTokenOf(handle);
        return false;
    }
    std::stop_token await_resume() const noexcept { return token; }
};

inline CurrentStopToken currentStopToken()
{
    return {};
}

namespace detail {

// Owns a started task until it finishes, then frees itself.
struct DetachedRun {
    struct promise_type {
        DetachedRun get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept { }
        void unhandled_exception() noexcept { std::terminate(); }
    };
};

template<class T>
DetachedRun runDetached(Task<T> task, std::function<void(Outcome<T>)> onDone)
{
    std::optional<Outcome<T>> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome.emplace(Outcome<T>::success());
        } else {
            outcome.emplace(Outcome<T>::success(co_await std::move(task)));
        }
    } catch (...) {
        outcome.emplace(Outcome<T>::failure(std::current_exception()));
    }
    if (onDone)
        onDone(std::move(*outcome));
}

}

// Starts `task` now (main thread only), running it up to its first suspension, and keeps it
// alive until it finishes; `onDone` then gets its outcome on the main thread (a stopped task
// ends with Cancelled). `onDone` must not throw. Returns the task's stop source: request a stop
// to end it early.
template<class T>
std::stop_source startDetached(Task<T> task, std::type_identity_t<std::function<void(Outcome<T>)>> onDone = {})
{
    auto stop = task.stopSource();
    detail::runDetached(std::move(task), std::move(onDone));
    return stop;
}

}
