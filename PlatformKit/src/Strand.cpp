/*
 * Runs submitted jobs one at a time, in order, on a WorkerPool. submit() queues a job and posts a
 * drain unless one is already active; drain() takes jobs until the queue is empty or a stop is
 * seen. The draining flag, guarded by the state's mutex, keeps drains from overlapping, and the
 * destructor waits for it to clear.
 */
#include <PlatformKit/Strand.h>

#include "StopForwarderPrivate.h"

#include <utility>

namespace ostrel {

Strand::Strand(WorkerPool& pool)
    : m_pool(pool)
    , m_state(std::make_shared<State>())
{
}

Strand::~Strand()
{
    // Declared outside the locked block so that the dropped jobs are destroyed after the mutex is
    // released.
    std::deque<Job> dropped;
    {
        std::unique_lock lock(m_state->mutex);
        m_state->shutdown.request_stop();
        dropped.swap(m_state->queue);
        m_state->idle.wait(lock, [&] { return !m_state->draining; });
    }
}

void Strand::submit(std::function<void(std::stop_token)> job, std::stop_token stop)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->shutdown.stop_requested())
            return;
        m_state->queue.push_back({ std::move(job), std::move(stop) });
        if (m_state->draining)
            return;
        m_state->draining = true;
    }
    m_pool.submit([ticket = std::make_shared<DrainTicket>(m_state)](std::stop_token poolStop) {
        ticket->ran = true;
        drain(*ticket->state, std::move(poolStop));
    });
}

// If the pool discards the drain without running it, this clears the flag; otherwise ~Strand()
// would wait forever.
Strand::DrainTicket::~DrainTicket()
{
    if (ran || !state)
        return;
    std::lock_guard lock(state->mutex);
    state->draining = false;
    state->idle.notify_all();
}

void Strand::drain(State& state, std::stop_token poolStop)
{
    const auto shutdown = state.shutdown.get_token();
    for (;;) {
        Job job;
        {
            std::lock_guard lock(state.mutex);
            if (state.queue.empty() || shutdown.stop_requested() || poolStop.stop_requested()) {
                state.draining = false;
                state.idle.notify_all();
                return;
            }
            job = std::move(state.queue.front());
            state.queue.pop_front();
        }
        if (job.stop.stop_requested())
            continue;
        // Each job gets its own source, so one caller's stop does not reach the next job.
        std::stop_source jobStop;
        std::stop_callback fromCaller(job.stop, StopForwarder { &jobStop });
        std::stop_callback fromStrand(shutdown, StopForwarder { &jobStop });
        std::stop_callback fromPool(poolStop, StopForwarder { &jobStop });
        try {
            job.body(jobStop.get_token());
        } catch (...) {
            // As with WorkerPool::submit: dropped; run() captures exceptions itself.
        }
    }
}

}
