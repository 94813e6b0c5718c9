#pragma once

#include <MovedAndMissing/RelativeTimeRefresh.h>

#include <glib.h>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace ostrel {

// Brings shown relative times ("12 seconds ago") up to date as they age: after each `schedule`,
// calls `update` when the next of `times` changes its wording, and schedules again. Main thread.
class RelativeTimesTicker {
public:
    using Times = std::function<std::vector<std::chrono::system_clock::time_point>()>;

    RelativeTimesTicker(Times times, std::function<void()> update)
        : m_times(std::move(times))
        , m_update(std::move(update))
    {
    }
    ~RelativeTimesTicker() { stop(); }
    RelativeTimesTicker(const RelativeTimesTicker&) = delete;
    RelativeTimesTicker& operator=(const RelativeTimesTicker&) = delete;

    void schedule()
    {
        stop();
        auto interval = relativeTimeRefreshInterval(m_times(), std::chrono::system_clock::now());
        if (!interval)
            return;
        m_source = g_timeout_add_seconds(static_cast<guint>(interval->count()), +[](gpointer data) -> gboolean {
            auto* ticker = static_cast<RelativeTimesTicker*>(data);
            ticker->m_source = 0;
            ticker->m_update();
            ticker->schedule();
            return G_SOURCE_REMOVE;
        }, this);
    }

    void stop()
    {
        if (m_source != 0)
            g_source_remove(std::exchange(m_source, 0));
    }

private:
    Times m_times;
    std::function<void()> m_update;
    guint m_source = 0;
};

}
