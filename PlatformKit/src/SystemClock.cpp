#include <PlatformKit/Clock.h>

#include <PlatformKit/FileDescriptor.h>
#include <PlatformKit/Logger.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <sys/timerfd.h>
#include <time.h>
#include <utility>

namespace ostrel {

namespace {

// CLOCK_BOOTTIME keeps counting while the machine sleeps, so "an hour ago" stays true after a
// suspend, and a two-second wait that spans one is over when the machine wakes.
Instant bootTime()
{
    timespec spec {};
    clock_gettime(CLOCK_BOOTTIME, &spec);
    return { std::chrono::seconds(spec.tv_sec) + std::chrono::nanoseconds(spec.tv_nsec) };
}

struct SourceRelease {
    void operator()(GSource* source) const { g_source_unref(source); }
};

// Every pending system timer, in due order, behind one GSource on the default main context.
// GLib's own timeouts wait on the monotonic clock, which stops while the machine sleeps; the
// source instead polls one CLOCK_BOOTTIME timerfd armed at the earliest deadline, so a deadline
// that passes during a suspend fires on resume, and any number of timers costs one descriptor.
// Main thread only, like the timers themselves.
class DeadlineQueue {
public:
    // Never destroyed: timers held by other static objects may still be cancelled during exit.
    static DeadlineQueue& shared()
    {
        static auto* queue = new DeadlineQueue();
        return *queue;
    }

    Timer add(Duration delay, std::function<void()> action)
    {
        auto state = std::make_shared<Timer::State>();
        const Instant now = bootTime();
        // Saturates instead of overflowing: Duration::max() means "never".
        const Duration room = Duration::max() - now.sinceBoot;
        const Key key { now + std::clamp(delay, Duration::zero(), room), m_nextSequence++ };
        m_entries.emplace(key, Entry { state, std::move(action) });
        state->onCancel = [this, key] { m_entries.erase(key); };
        return Timer(std::move(state));
    }

private:
    using Key = std::pair<Instant, std::uint64_t>; // due time, then scheduling order
    struct Entry {
        std::shared_ptr<Timer::State> state;
        std::function<void()> action;
    };
    struct Source {
        GSource base;
        DeadlineQueue* queue;
    };

    DeadlineQueue()
        : m_timerfd(timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC))
    {
        static GSourceFuncs functions {
            .prepare = prepare,
            .check = check,
            .dispatch = dispatch,
            .finalize = nullptr,
            .closure_callback = nullptr,
            .closure_marshal = nullptr,
        };
        m_source.reset(g_source_new(&functions, sizeof(Source)));
        reinterpret_cast<Source*>(m_source.get())->queue = this;
        g_source_set_name(m_source.get(), "system timers");
        g_source_set_priority(m_source.get(), G_PRIORITY_DEFAULT);
        // An action may iterate the loop itself; later timers still fire meanwhile.
        g_source_set_can_recurse(m_source.get(), TRUE);
        if (m_timerfd) {
            m_timerfdTag = g_source_add_unix_fd(m_source.get(), m_timerfd.get(), G_IO_IN);
        } else {
            const int error = errno;
            Logger(LogCategory::app)
                .error("Timers cannot use the boot-time clock, so a suspend delays them: %{public}s",
                    std::strerror(error));
        }
        g_source_attach(m_source.get(), g_main_context_default());
    }

    static DeadlineQueue& of(GSource* source) { return *reinterpret_cast<Source*>(source)->queue; }

    static gboolean prepare(GSource* source, gint* timeout)
    {
        auto& queue = of(source);
        const auto due = queue.nextDue();
        queue.arm(due);
        *timeout = -1;
        if (!due)
            return FALSE;
        const Duration left = *due - bootTime();
        if (left <= Duration::zero()) {
            *timeout = 0;
            return TRUE;
        }
        if (queue.m_armedFor == due)
            return FALSE;
        // The timerfd could not be made or armed: fall back on a poll timeout, which runs on
        // the monotonic clock.
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        *timeout = static_cast<gint>(std::min<std::int64_t>(milliseconds, INT_MAX));
        return FALSE;
    }

    static gboolean check(GSource* source)
    {
        auto& queue = of(source);
        if (queue.m_timerfdTag && (g_source_query_unix_fd(source, queue.m_timerfdTag) & G_IO_IN)) {
            // A one-shot expiry: read it so the descriptor stops polling ready, then rearm.
            std::uint64_t expirations = 0;
            [[maybe_unused]] const auto bytes = read(queue.m_timerfd.get(), &expirations, sizeof expirations);
            queue.m_armedFor.reset();
        }
        const auto due = queue.nextDue();
        return due && *due <= bootTime();
    }

    static gboolean dispatch(GSource* source, GSourceFunc, gpointer)
    {
        of(source).fireDue();
        return G_SOURCE_CONTINUE;
    }

    std::optional<Instant> nextDue() const
    {
        if (m_entries.empty())
            return std::nullopt;
        return m_entries.begin()->first.first;
    }

    // Points the timerfd at `due` (an absolute boot time), or disarms it. Rearming also clears
    // an expiry nobody read, so the descriptor never polls ready for a cancelled timer.
    void arm(std::optional<Instant> due)
    {
        if (!m_timerfd || due == m_armedFor)
            return;
        itimerspec spec {};
        if (due) {
            // A zero expiry would disarm instead.
            const Duration at = std::max(due->sinceBoot, Duration(1));
            spec.it_value.tv_sec = static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(at).count());
            spec.it_value.tv_nsec = static_cast<long>((at % std::chrono::seconds(1)).count());
        }
        if (timerfd_settime(m_timerfd.get(), TFD_TIMER_ABSTIME, &spec, nullptr) == 0)
            m_armedFor = due;
        else
            m_armedFor.reset();
    }

    void fireDue()
    {
        const Instant now = bootTime();
        // Timers that the actions below schedule wait for the next iteration, so a timer that
        // keeps rescheduling itself cannot starve the rest of the loop.
        const std::uint64_t end = m_nextSequence;
        while (!m_entries.empty()) {
            const auto first = m_entries.begin();
            if (first->first.first > now || first->first.second >= end)
                break;
            fire(std::move(m_entries.extract(first).mapped()));
        }
    }

    static void fire(Entry entry)
    {
        if (entry.state->cancelled || entry.state->fired)
            return;
        entry.state->fired = true;
        entry.state->onCancel = nullptr;
        try {
            entry.action();
        } catch (...) {
            // Unwinding through GLib's C frames is undefined; fail loudly instead.
            std::terminate();
        }
    }

    FileDescriptor m_timerfd;
    std::unique_ptr<GSource, SourceRelease> m_source;
    gpointer m_timerfdTag = nullptr;
    std::optional<Instant> m_armedFor;
    std::uint64_t m_nextSequence = 0;
    std::map<Key, Entry> m_entries;
};

class SystemClock final : public Clock {
public:
    Instant now() const override { return bootTime(); }

    Date date() const override { return std::chrono::system_clock::now(); }

    Timer schedule(Duration delay, std::function<void()> action) override
    {
        return DeadlineQueue::shared().add(delay, std::move(action));
    }
};

}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

}
