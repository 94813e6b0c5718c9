#include <EditorKit/Autosave.h>

#include <algorithm>

namespace ostrel {

namespace {

using namespace std::chrono_literals;

// How long after waking a save that fell due during sleep may start at the latest.
constexpr Duration wakeCheck = 250ms;

}

Autosave::Autosave(Clock& clock, Duration delay, bool isEnabled, SaveOperation save)
    : m_clock(clock)
    , m_delay(delay)
    , m_isEnabled(isEnabled)
    , m_save(std::move(save))
    , m_self(std::make_shared<Autosave*>(this))
{
}

Autosave::~Autosave()
{
    *m_self = nullptr;
}

void Autosave::setEnabled(bool enabled)
{
    m_isEnabled = enabled;
    if (!enabled)
        cancel();
}

void Autosave::schedule()
{
    if (!m_isEnabled)
        return;
    m_pending.cancel();
    waitUntil(m_clock.now() + m_delay);
}

void Autosave::waitUntil(Instant due)
{
    // Timers may run on a clock that stops while the machine sleeps, so one timer for the whole
    // delay would wait out the rest of it again after waking. Short steps that each read now()
    // notice the time spent asleep soon after waking.
    const Duration step = std::min(due - m_clock.now(), wakeCheck);
    std::weak_ptr<Autosave*> weak = m_self;
    m_pending = m_clock.schedule(step, [weak, due] {
        auto self = weak.lock();
        if (!self || !*self)
            return;
        Autosave& autosave = **self;
        if (autosave.m_clock.now() < due) {
            autosave.waitUntil(due);
            return;
        }
        // The timer has fired, so it is no longer pending; the save that starts now cannot be
        // cancelled by schedule(), cancel() or turning autosave off.
        // The save reports its own failures; there is nothing to do with its outcome here.
        startDetached(autosave.m_save());
    });
}

Task<void> Autosave::saveNow()
{
    cancel();
    if (!m_isEnabled)
        co_return;
    co_await m_save();
}

void Autosave::cancel()
{
    m_pending.cancel();
    m_pending = Timer();
}

}
