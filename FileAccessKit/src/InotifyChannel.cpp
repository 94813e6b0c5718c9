#include "InotifyChannelPrivate.h"

#include <cerrno>
#include <glib-unix.h>
#include <glib.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace ostrel {

void InotifyChannel::SourceDeleter::operator()(GSource* source) const
{
    g_source_destroy(source);
    g_source_unref(source);
}

std::unique_ptr<InotifyChannel> InotifyChannel::open(Handler handler)
{
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<InotifyChannel>(new InotifyChannel(fd, std::move(handler)));
}

InotifyChannel::InotifyChannel(int fd, Handler handler)
    : m_fd(fd)
    , m_handler(std::move(handler))
{
    GSource* source = g_unix_fd_source_new(m_fd, G_IO_IN);
    g_source_set_callback(
        source,
        G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer data) -> gboolean {
            static_cast<InotifyChannel*>(data)->drain();
            return G_SOURCE_CONTINUE;
        }),
        this, nullptr);
    g_source_attach(source, nullptr);
    m_source.reset(source);
}

InotifyChannel::~InotifyChannel()
{
    m_source.reset();
    ::close(m_fd);
}

int InotifyChannel::addWatch(const std::filesystem::path& path, std::uint32_t mask)
{
    return ::inotify_add_watch(m_fd, path.c_str(), mask);
}

void InotifyChannel::removeWatch(int watch)
{
    if (watch >= 0)
        ::inotify_rm_watch(m_fd, watch);
}

void InotifyChannel::drain()
{
    std::vector<InotifyEvent> events;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        ssize_t length = ::read(m_fd, buffer, sizeof buffer);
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
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (!events.empty())
        m_handler(std::move(events));
}

}
