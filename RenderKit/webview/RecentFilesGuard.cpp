#include "RecentFilesGuard.h"

#include <PlatformKit/SignalConnection.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace ostrel {

namespace {

// Well inside the quarter second between GTK adding an entry and writing the list.
constexpr guint checkMilliseconds = 20;
// The entry follows the job's end by a moment; the bound only stops the watch when it never comes
// (the user turned recent files off, or GTK stops adding them).
constexpr gint64 watchMicroseconds = 30 * G_USEC_PER_SEC;

class Watch {
public:
    // Lives as long as the process: its timer and handler may run at any later time.
    static Watch& shared()
    {
        static Watch* watch = new Watch;
        return *watch;
    }

    void add(std::string uri)
    {
        m_uris.push_back({ std::move(uri), g_get_monotonic_time() + watchMicroseconds });
        if (!m_changed.isConnected())
            m_changed = connectSignal(gtk_recent_manager_get_default(), "changed", [this] { sweep(); });
        if (m_timer == 0)
            m_timer = g_timeout_add(checkMilliseconds, &Watch::tick, this);
        sweep();
    }

private:
    struct Watched {
        std::string uri;
        gint64 until;
    };

    static gboolean tick(gpointer data)
    {
        auto* watch = static_cast<Watch*>(data);
        watch->sweep();
        if (!watch->m_uris.empty())
            return G_SOURCE_CONTINUE;
        watch->m_timer = 0;
        return G_SOURCE_REMOVE;
    }

    void sweep()
    {
        // Removing an entry may make the manager report a change at once, which calls back here.
        if (m_sweeping)
            return;
        m_sweeping = true;
        GtkRecentManager* manager = gtk_recent_manager_get_default();
        gint64 now = g_get_monotonic_time();
        std::erase_if(m_uris, [&](const Watched& watched) {
            // Removing is also the test: it fails, changing nothing, while there is no entry.
            return gtk_recent_manager_remove_item(manager, watched.uri.c_str(), nullptr) || now > watched.until;
        });
        if (m_uris.empty())
            m_changed.disconnect();
        m_sweeping = false;
    }

    std::vector<Watched> m_uris;
    guint m_timer = 0;
    bool m_sweeping = false;
    SignalConnection m_changed;
};

}

void RecentFilesGuard::keepOut(std::string uri) { Watch::shared().add(std::move(uri)); }

}
