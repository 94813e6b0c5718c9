#pragma once

#include <PlatformKit/SignalConnection.h>

#include <array>
#include <cstdint>
#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEvent GdkEvent;

namespace ostrel {

// Counts the key presses and releases a web view takes, each once, before the web view hands
// them on to its page: the page counts the same events as they reach it, and holds a call made
// after some of them until it has seen them all. WebKit puts a key its page left unhandled back
// to the display, so that the window's own keys act on it, and that event comes past again.
class HandedKeys {
public:
    // Watches `widget`, which must outlive this object.
    explicit HandedKeys(GtkWidget* widget);
    ~HandedKeys();
    HandedKeys(const HandedKeys&) = delete;
    HandedKeys& operator=(const HandedKeys&) = delete;

    std::uint64_t count() const { return m_count; }

private:
    struct EventUnref {
        void operator()(GdkEvent* event) const;
    };
    void take(GdkEvent* event);

    std::uint64_t m_count = 0;
    // The last events taken, kept alive so that an event that comes past again is known by its
    // address: it comes once the page has taken it, and a busy page may lag many keys behind.
    std::array<std::unique_ptr<GdkEvent, EventUnref>, 64> m_recent;
    std::size_t m_next = 0;
    SignalConnection m_pressed;
    SignalConnection m_released;
};

}
