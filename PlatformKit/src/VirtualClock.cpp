/*
 * Keeps simulated time that moves only in advance(), which fires due timers on the way. Timers are
 * keyed by due instant and sequence number; runUntil() alternates between pending main-loop work
 * and jumps to the next due timer.
 */
#include <PlatformKit/VirtualClock.h>

#include <PlatformKit/MainLoop.h>

#include <algorithm>

namespace ostrel {

VirtualClock::VirtualClock(Instant start, Date date)
    : m_now(start)
    , m_date(date)
    , m_dateSetAt(start)
{
}

VirtualClock::~VirtualClock()
{
    // Timers that outlive the clock must not reach back into it when cancelled.
    for (auto& [key, entry] : m_timers)
        entry.state->onCancel = nullptr;
}

Timer VirtualClock::schedule(Duration delay, std::function<void()> action)
{
    auto state = std::make_shared<Timer::State>();
    // A negative delay counts as zero, and the sequence number makes timers due at the same
    // instant fire in the order they were scheduled.
    const Key key { m_now + std::max(delay, Duration::zero()), m_nextSequence++ };
    m_timers.emplace(key, Entry { state, std::move(action) });
    state->onCancel = [this, key] { m_timers.erase(key); };
    return Timer(std::move(state));
}

void VirtualClock::advance(Duration duration)
{
    const Instant end = m_now + std::max(duration, Duration::zero());
    while (!m_timers.empty() && m_timers.begin()->first.first <= end) {
        // Taken out before firing, so the action may schedule or cancel freely. With 10 units to
        // advance, a timer that reschedules itself every 3 fires at 3, 6 and 9.
        auto node = m_timers.extract(m_timers.begin());
        m_now = std::max(m_now, node.key().first);
        fire(std::move(node.mapped()));
    }
    // An action may itself have advanced the clock beyond this end; time must not go back.
    m_now = std::max(m_now, end);
}

void VirtualClock::fire(Entry entry)
{
    if (entry.state->cancelled || entry.state->fired)
        return;
    entry.state->fired = true;
    // The entry has left m_timers, so the destructor can no longer clear this hook for it.
    entry.state->onCancel = nullptr;
    entry.action();
}

void VirtualClock::setDate(Date date)
{
    m_date = date;
    m_dateSetAt = m_now;
}

std::optional<Instant> VirtualClock::nextDue() const
{
    if (m_timers.empty())
        return std::nullopt;
    return m_timers.begin()->first.first;
}

// The limit is virtual time, the guard real time, checked only when no timer is within the limit.
bool VirtualClock::runUntil(const std::function<bool()>& done, Duration limit, std::chrono::milliseconds guard)
{
    const Instant end = m_now + limit;
    const auto giveUp = std::chrono::steady_clock::now() + guard;
    for (;;) {
        MainLoop::runPending();
        if (done())
            return true;
        if (const auto due = nextDue(); due && *due <= end) {
            advance(*due - m_now);
            continue;
        }
        // Rounded up, so that 0.4 ms left still waits 1 ms instead of giving up.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero())
            return false;
        // Nothing is ready and no timer is in reach: only a worker can still post something.
        MainLoop::runUntil(done, 1, left);
    }
}

}
