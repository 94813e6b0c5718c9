#include <PlatformKit/Clock.h>

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <time.h>

namespace ostrel {

namespace {

struct ScheduledAction {
    std::shared_ptr<Timer::State> state;
    std::function<void()> action;
};

gboolean fireScheduledAction(gpointer data)
{
    auto* scheduled = static_cast<ScheduledAction*>(data);
    if (scheduled->state->cancelled || scheduled->state->fired)
        return G_SOURCE_REMOVE;
    scheduled->state->fired = true;
    scheduled->state->onCancel = nullptr;
    // The action may destroy the Timer; the source keeps `scheduled` alive until it returns.
    auto action = std::move(scheduled->action);
    try {
        action();
    } catch (...) {
        std::terminate();
    }
    return G_SOURCE_REMOVE;
}

void freeScheduledAction(gpointer data)
{
    delete static_cast<ScheduledAction*>(data);
}

struct SourceRelease {
    void operator()(GSource* source) const { g_source_unref(source); }
};

// CLOCK_BOOTTIME keeps counting while the machine sleeps, so "an hour ago" stays true after a
// suspend. GLib's timeouts run on the monotonic clock; for the short delays we schedule the
// difference does not matter.
class SystemClock final : public Clock {
public:
    Instant now() const override
    {
        timespec spec {};
        clock_gettime(CLOCK_BOOTTIME, &spec);
        return { std::chrono::seconds(spec.tv_sec) + std::chrono::nanoseconds(spec.tv_nsec) };
    }

    Date date() const override { return std::chrono::system_clock::now(); }

    Timer schedule(Duration delay, std::function<void()> action) override
    {
        auto state = std::make_shared<Timer::State>();
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
        GSource* source = g_timeout_source_new(static_cast<guint>(std::min<std::int64_t>(milliseconds.count(), G_MAXUINT)));
        g_source_set_callback(source, fireScheduledAction, new ScheduledAction { state, std::move(action) },
            freeScheduledAction);
        g_source_attach(source, g_main_context_default());
        std::shared_ptr<GSource> held(source, SourceRelease {});
        state->onCancel = [held] { g_source_destroy(held.get()); };
        return Timer(std::move(state));
    }
};

}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

}
