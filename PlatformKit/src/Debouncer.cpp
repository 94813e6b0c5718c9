#include <PlatformKit/Debouncer.h>

#include <utility>

namespace ostrel {

Debouncer::Debouncer(Clock& clock, Duration quietPeriod)
    : m_clock(clock)
    , m_quietPeriod(quietPeriod)
{
}

void Debouncer::call(std::function<void()> action)
{
    m_action = std::move(action);
    // The timer is a member, so it dies with us and never calls into a destroyed debouncer.
    m_timer = m_clock.schedule(m_quietPeriod, [this] { runPending(); });
}

void Debouncer::cancel()
{
    m_timer.cancel();
    m_action = nullptr;
}

void Debouncer::flush()
{
    m_timer.cancel();
    runPending();
}

void Debouncer::runPending()
{
    // Taken out first: the action may call() again, or destroy this debouncer.
    auto action = std::exchange(m_action, nullptr);
    if (action)
        action();
}

}
