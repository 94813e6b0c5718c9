/*
 * Gives a scheduled callback an owner that cancels it on destruction or when another timer is
 * moved over it.
 */
#include <PlatformKit/Clock.h>

#include <utility>

namespace ostrel {

Timer::Timer(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

Timer& Timer::operator=(Timer&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

Timer::~Timer()
{
    cancel();
}

void Timer::cancel()
{
    if (!m_state || m_state->cancelled || m_state->fired)
        return;
    // Set before the hook runs, so a cancel() made from inside it returns early.
    m_state->cancelled = true;
    if (auto hook = std::move(m_state->onCancel))
        hook();
}

bool Timer::isPending() const
{
    return m_state && !m_state->cancelled && !m_state->fired;
}

}
