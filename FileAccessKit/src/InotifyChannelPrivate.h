#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ostrel {

struct InotifyEvent {
    int watch = -1;
    std::uint32_t mask = 0;
    std::uint32_t cookie = 0;
    std::string name;
};

// One watcher's share of the process's inotify instance. The system allows few instances per user
// (128 by default), so every watcher shares one, read on the main loop (the GLib default main
// context). The handler receives, per reading, the events of this subscription's watches (and queue
// overflows) in kernel order. Main thread only.
class InotifyChannel {
public:
    using Handler = std::function<void(std::vector<InotifyEvent>)>;

    explicit InotifyChannel(Handler handler);
    // Removes this subscription's watches; the kernel's watch goes when no other subscription holds it.
    ~InotifyChannel();
    InotifyChannel(const InotifyChannel&) = delete;
    InotifyChannel& operator=(const InotifyChannel&) = delete;

    // False when the kernel refused the process an inotify instance; nothing will arrive then.
    bool isOpen() const;

    // The watch descriptor, or -1 with errno set (ENOSPC once the user's watch limit is reached).
    // Two subscriptions watching one folder get the same descriptor; each sees the events it asked for.
    int addWatch(const std::filesystem::path& path, std::uint32_t mask);
    void removeWatch(int watch);

private:
    friend struct InotifyHub;
    Handler m_handler;
    bool m_open = false;
};

}
