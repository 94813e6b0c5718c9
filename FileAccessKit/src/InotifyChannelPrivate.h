#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GSource GSource;

namespace ostrel {

struct InotifyEvent {
    int watch = -1;
    std::uint32_t mask = 0;
    std::uint32_t cookie = 0;
    std::string name;
};

// One inotify instance whose events are read on the main loop (the GLib default main context) and
// handed over in batches, each batch being everything that was queued when the loop looked.
class InotifyChannel {
public:
    using Handler = std::function<void(std::vector<InotifyEvent>)>;

    // Empty when the kernel refuses another instance.
    static std::unique_ptr<InotifyChannel> open(Handler handler);
    ~InotifyChannel();
    InotifyChannel(const InotifyChannel&) = delete;
    InotifyChannel& operator=(const InotifyChannel&) = delete;

    // The watch descriptor, or -1 with errno set (ENOSPC once the user's watch limit is reached).
    int addWatch(const std::filesystem::path& path, std::uint32_t mask);
    void removeWatch(int watch);

    // Reads and hands over whatever is queued. The main loop calls this; tests may too.
    void drain();

private:
    InotifyChannel(int fd, Handler handler);

    struct SourceDeleter {
        void operator()(GSource* source) const;
    };

    int m_fd;
    Handler m_handler;
    std::unique_ptr<GSource, SourceDeleter> m_source;
};

}
