#pragma once

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Outcome.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <vector>

namespace ostrel {

namespace detail {

// Jobs may take the stop token or ignore it.
template<class Job>
decltype(auto) invokeJob(Job& job, std::stop_token token)
{
    if constexpr (std::is_invocable_v<Job&, std::stop_token>)
        return job(std::move(token));
    else
        return job();
}

// std::function wants copyable callables; this lets move-only inputs and results through.
template<class Callable>
auto shareCallable(Callable callable)
{
    return [shared = std::make_shared<Callable>(std::move(callable))](auto&&... arguments) -> decltype(auto) {
        return (*shared)(std::forward<decltype(arguments)>(arguments)...);
    };
}

template<class Job>
using JobResult = std::remove_cvref_t<decltype(invokeJob(std::declval<Job&>(), std::stop_token {}))>;

// The worker body behind run(): runs `job`, then posts its outcome to `onDone` on the main
// thread unless `stop` or `shutdown` was requested by then.
template<class Job, class Result>
auto deliverOnMain(Job job, std::function<void(Outcome<Result>)> onDone, std::stop_token stop,
    std::stop_token shutdown)
{
    return shareCallable([job = std::move(job), onDone = std::move(onDone), stop = std::move(stop),
                             shutdown = std::move(shutdown)](std::stop_token token) mutable {
        auto outcome = Outcome<Result>::capture([&] { return invokeJob(job, token); });
        MainLoop::post(shareCallable([stop, shutdown, onDone = std::move(onDone), outcome = std::move(outcome)]() mutable {
            if (!stop.stop_requested() && !shutdown.stop_requested() && onDone)
                onDone(std::move(outcome));
        }));
    });
}

}

// A fixed set of worker threads for slow work (disk, SQLite, network, rendering). A job takes
// copies of its inputs, never references to main-thread state, and returns a value that is
// posted back to the main loop.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t threadCount);
    // Stops the pool: running jobs see their stop token stopped, queued jobs never run, and
    // outcomes not yet delivered are dropped. Waits for running jobs to return.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The application's pool, sized to the machine; it lives until the process exits.
    static WorkerPool& shared();

    std::size_t threadCount() const { return m_threads.size(); }

    // Runs `job` on a worker. Its token stops when `stop` does or when the pool shuts down. A
    // job whose stop was requested before it started is dropped without running. An exception
    // escaping `job` is dropped; use run() to see it.
    void submit(std::function<void(std::stop_token)> job, std::stop_token stop = {});

    // Runs `job` (taking a std::stop_token, or nothing) on a worker and hands its outcome,
    // value or exception, to `onDone` on the main thread. Once stop is requested (by `stop` or
    // the pool shutting down) `onDone` is not called at all, so a stale result is never seen.
    template<class Job, class Result = detail::JobResult<Job>>
    void run(Job job, std::type_identity_t<std::function<void(Outcome<Result>)>> onDone, std::stop_token stop = {})
    {
        submit(detail::deliverOnMain<Job, Result>(std::move(job), std::move(onDone), stop, m_shutdown.get_token()), stop);
    }

private:
    struct Job {
        std::function<void(std::stop_token)> body;
        std::stop_token stop;
    };

    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    std::stop_source m_shutdown;
    std::vector<std::thread> m_threads;
};

}
