#pragma once

#include <PlatformKit/Clock.h>
#include <PlatformKit/Task.h>

#include <functional>
#include <memory>

namespace ostrel {

// Turns a stream of edits into one save after a quiet period, measured on the clock's now() (which
// counts time asleep, so a computer that slept past the delay saves as soon as it wakes). Main
// thread only.
class Autosave {
public:
    using SaveOperation = std::function<Task<void>()>;

    Autosave(Clock& clock, Duration delay, bool isEnabled, SaveOperation save);
    ~Autosave();
    Autosave(const Autosave&) = delete;
    Autosave& operator=(const Autosave&) = delete;

    bool isEnabled() const { return m_isEnabled; }
    // Turning it off cancels a waiting save; turning it on schedules nothing.
    void setEnabled(bool enabled);
    Duration delay() const { return m_delay; }

    // Starts or restarts the wait; does nothing while disabled.
    void schedule();
    // Cancels the wait and, when enabled, runs the save at once.
    Task<void> saveNow();
    // Cancels the wait.
    void cancel();
    // A wait is running; false once its save has started.
    bool isPending() const { return m_pending.isPending(); }

private:
    // Waits until now() reaches `due`, in short steps, then starts the save.
    void waitUntil(Instant due);

    Clock& m_clock;
    Duration m_delay;
    bool m_isEnabled;
    SaveOperation m_save;
    Timer m_pending;
    // Lets a save that outlives this object know not to touch it.
    std::shared_ptr<Autosave*> m_self;
};

}
