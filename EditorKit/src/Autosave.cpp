#include <EditorKit/Autosave.h>

namespace ostrel {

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
    std::weak_ptr<Autosave*> weak = m_self;
    m_pending = m_clock.schedule(m_delay, [weak] {
        auto self = weak.lock();
        if (!self || !*self)
            return;
        // The timer has fired, so it is no longer pending; the save that starts now cannot be
        // cancelled by schedule(), cancel() or turning autosave off.
        // The save reports its own failures; there is nothing to do with its outcome here.
        startDetached((*self)->m_save());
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
