/*
 * Shares one inotify instance among many subscriptions. Adding a watch records who asked for which
 * events; when the main loop finds the descriptor readable, the hub reads the whole queue, sorts
 * the events into one batch per interested subscription and only then calls the handlers. Two
 * containers carry the state: the holders of each watch, and the live subscriptions, which decide
 * who hears of an overflow and who may still be called.
 */
#include "InotifyChannelPrivate.h"

#include <cerrno>
#include <glib-unix.h>
#include <glib.h>
#include <map>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

namespace ostrel {

// The process's inotify instance and who listens to which of its watches.
struct InotifyHub {
    int fd = -1;
    GSource* source = nullptr;
    // Per watch descriptor, each subscription holding it and the events it asked for.
    std::map<int, std::map<InotifyChannel*, std::uint32_t>> watches;
    std::set<InotifyChannel*> channels;

    static InotifyHub& shared()
    {
        static InotifyHub hub;
        return hub;
    }

    InotifyHub()
    {
        // Non-blocking because readQueued reads until nothing is left; a blocking descriptor would
        // stall the main loop on that last read.
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0)
            return;
        source = g_unix_fd_source_new(fd, G_IO_IN);
        g_source_set_callback(
            source,
            G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer data) -> gboolean {
                static_cast<InotifyHub*>(data)->drain();
                return G_SOURCE_CONTINUE;
            }),
            this, nullptr);
        g_source_attach(source, nullptr);
    }

    ~InotifyHub()
    {
        // Attaching gave the main context its own reference, so both calls are needed: one
        // detaches the source, the other drops the reference kept here.
        if (source) {
            g_source_destroy(source);
            g_source_unref(source);
        }
        if (fd >= 0)
            ::close(fd);
    }

    void release(InotifyChannel* channel, int watch)
    {
        // A watch this channel does not hold is a no-op, which covers a removal arriving after
        // IN_IGNORED has already erased the entry.
        auto it = watches.find(watch);
        if (it == watches.end() || !it->second.erase(channel))
            return;
        if (!it->second.empty())
            return;
        watches.erase(it);
        ::inotify_rm_watch(fd, watch);
    }

    std::vector<InotifyEvent> readQueued()
    {
        std::vector<InotifyEvent> events;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            ssize_t length = ::read(fd, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                break;
            for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
                auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                InotifyEvent copy { event->wd, event->mask, event->cookie, {} };
                if (event->len > 0)
                    copy.name = event->name; // NUL-padded by the kernel
                events.push_back(std::move(copy));
                // Records vary in length: a 16-byte header, then `len` bytes of padded name. With
                // `len` 16 the next record starts 32 bytes on.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return events;
    }

    void drain()
    {
        std::map<InotifyChannel*, std::vector<InotifyEvent>> shares;
        for (auto& event : readQueued()) {
            // An overflow belongs to no watch (its descriptor is -1), so it has to be handled
            // before the lookup, which would drop it.
            if (event.mask & IN_Q_OVERFLOW) {
                for (auto* channel : channels)
                    shares[channel].push_back(event);
                continue;
            }
            auto it = watches.find(event.watch);
            if (it == watches.end())
                continue;
            constexpr std::uint32_t alwaysDelivered = IN_IGNORED | IN_UNMOUNT;
            // The kernel reports the union of the masks. If one holder asked for IN_CREATE and
            // another for IN_DELETE, this test gives each only its own kind.
            for (auto [channel, mask] : it->second) {
                if (event.mask & (mask | alwaysDelivered))
                    shares[channel].push_back(event);
            }
            // The kernel dropped this watch (its folder is gone): nobody holds it any more.
            if (event.mask & IN_IGNORED)
                watches.erase(it);
        }
        for (auto& [channel, events] : shares) {
            // A handler may end another subscription; skip any that went meanwhile.
            if (channels.count(channel))
                channel->m_handler(std::move(events));
        }
    }
};

InotifyChannel::InotifyChannel(Handler handler)
    : m_handler(std::move(handler))
{
    auto& hub = InotifyHub::shared();
    m_open = hub.fd >= 0;
    hub.channels.insert(this);
}

InotifyChannel::~InotifyChannel()
{
    auto& hub = InotifyHub::shared();
    hub.channels.erase(this);
    // Collected first because release may erase the very map entry the loop is visiting.
    std::vector<int> held;
    for (const auto& [watch, holders] : hub.watches) {
        if (holders.count(this))
            held.push_back(watch);
    }
    for (int watch : held)
        hub.release(this, watch);
}

bool InotifyChannel::isOpen() const
{
    return m_open;
}

int InotifyChannel::addWatch(const std::filesystem::path& path, std::uint32_t mask)
{
    auto& hub = InotifyHub::shared();
    if (hub.fd < 0) {
        errno = EBADF;
        return -1;
    }
    // IN_MASK_ADD keeps what other subscriptions asked of the same inode.
    int watch = ::inotify_add_watch(hub.fd, path.c_str(), mask | IN_MASK_ADD);
    // Repeated calls for one inode add to the mask but are not counted, so a single removeWatch
    // ends them all.
    if (watch >= 0)
        hub.watches[watch][this] |= mask;
    return watch;
}

void InotifyChannel::removeWatch(int watch)
{
    if (watch >= 0)
        InotifyHub::shared().release(this, watch);
}

}
