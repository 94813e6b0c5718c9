#pragma once

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Outcome.h>
#include <PlatformKit/WorkerPool.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace ostrel {

// Runs its jobs one at a time, in the order they were submitted, on a worker pool: an object
// that must serialise its background work (a store with one database connection) owns a
// strand and sends all that work through it. Submitting is thread-safe.
class Strand {
public:
    explicit Strand(WorkerPool& pool = WorkerPool::shared());
    // Drops the jobs still queued, stops the running one and waits for it to return, so the
    // job may use its owner's members. Never destroy a strand from one of its own jobs.
    ~Strand();
    Strand(const Strand&) = delete;
    Strand& operator=(const Strand&) = delete;

    // As WorkerPool::submit, but after every job submitted earlier has returned.
    void submit(std::function<void(std::stop_token)> job, std::stop_token stop = {});

    // As WorkerPool::run: the outcome goes to `onDone` on the main thread unless stop was
    // requested (or the strand destroyed) first.
    template<class Job, class Result = detail::JobResult<Job>>
    void run(Job job, std::type_identity_t<std::function<void(Outcome<Result>)>> onDone, std::stop_token stop = {})
    {
        submit(detail::deliverOnMain<Job, Result>(std::move(job), std::move(onDone), stop, m_state->shutdown.get_token()),
            stop);
    }

private:
    struct Job {
        std::function<void(std::stop_token)> body;
        std::stop_token stop;
    };
    // Shared with the pool job that drains the queue, which may outlive a moment of ours.
    struct State {
        std::mutex mutex;
        std::condition_variable idle;
        std::deque<Job> queue;
        bool draining = false;
        std::stop_source shutdown;
    };

    // Keeps the strand marked busy while its drain is queued on the pool; a pool that drops
    // the drain unrun (it shut down) must not leave the strand busy for ever.
    struct DrainTicket {
        explicit DrainTicket(std::shared_ptr<State> strandState)
            : state(std::move(strandState))
        {
        }
        DrainTicket(const DrainTicket&) = delete;
        DrainTicket& operator=(const DrainTicket&) = delete;
        ~DrainTicket();

        std::shared_ptr<State> state;
        bool ran = false;
    };

    static void drain(State& state, std::stop_token poolStop);

    WorkerPool& m_pool;
    std::shared_ptr<State> m_state;
};

}
