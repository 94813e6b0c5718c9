#pragma once

#include <PlatformKit/Clock.h>
#include <PlatformKit/Observable.h>

#include <chrono>
#include <optional>
#include <string>

namespace ostrel {

// The desk's control strip: shown when the desk opens and whenever the pointer moves over it, and
// hidden 2.5 s after the last such movement. Typing neither shows nor hides it. Main thread.
class DeskStrip {
public:
    static constexpr Duration hideDelay = std::chrono::milliseconds(2500);
    static constexpr Duration fadeDuration = std::chrono::milliseconds(200);

    // `clock` must outlive the strip.
    explicit DeskStrip(Clock& clock)
        : m_clock(clock)
    {
    }

    void showStrip()
    {
        shown.set(true);
        m_hiding = m_clock.schedule(hideDelay, [this] { shown.set(false); });
    }

    Observable<bool> shown { true };

private:
    Clock& m_clock;
    // Replacing or destroying the timer cancels the older hiding.
    Timer m_hiding;
};

// The word count at the desk: a plain number without grouping ("1204 words"); nothing while the
// first count runs.
inline std::string deskWordCount(std::optional<int> words)
{
    return words ? std::to_string(*words) + " words" : std::string();
}

}
