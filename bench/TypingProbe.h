#pragma once

// Keys pressed into another program's window through the X server, as a keyboard presses them, and
// the time until that window shows the change: the first damage reported on the window after the
// key whose pixels differ from the window's pixels before it. The same probe for every program, so
// that no program's own account of its drawing is taken on trust.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include "X11WindowPid.h"

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::bench {

class TypingProbe {
public:
    using Clock = std::chrono::steady_clock;

    TypingProbe()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        int major = 0, minor = 0, error = 0, request = 0;
        m_usable = XTestQueryExtension(m_display, &error, &request, &major, &minor)
            && XDamageQueryExtension(m_display, &m_damageEvent, &error);
        // Windows come and go while they are looked at.
        XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
    }
    ~TypingProbe()
    {
        if (!m_display)
            return;
        for (const auto& [window, damage] : m_damages)
            XDamageDestroy(m_display, damage);
        XCloseDisplay(m_display);
    }
    TypingProbe(const TypingProbe&) = delete;
    TypingProbe& operator=(const TypingProbe&) = delete;

    // Whether the display is there with the keyboard and damage extensions.
    bool usable() const { return m_display && m_usable; }

    // The largest mapped top-level window of process `pid`, once it has one.
    std::optional<Window> windowOf(pid_t pid, std::chrono::milliseconds limit)
    {
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (auto window = largestWindowOf(pid))
                return window;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    std::string title(Window window)
    {
        Atom name = XInternAtom(m_display, "_NET_WM_NAME", False);
        Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(m_display, window, name, 0, 1024, False, utf8, &type, &format, &count, &remaining, &data) == Success && data)
            text.assign(reinterpret_cast<char*>(data), count);
        if (data)
            XFree(data);
        return text;
    }

    // There is no window manager on the virtual display: the probe places the windows itself.
    void place(Window window, int x, int y, int width, int height)
    {
        XMoveResizeWindow(m_display, window, x, y, unsigned(width), unsigned(height));
        XRaiseWindow(m_display, window);
        XSync(m_display, False);
    }

    // The window on top, the pointer over it and the keyboard's focus in it, as when a person turns
    // to it.
    void turnTo(Window window)
    {
        XRaiseWindow(m_display, window);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(m_display, window, &attributes))
            XTestFakeMotionEvent(m_display, -1, attributes.x + attributes.width / 2, attributes.y + attributes.height / 2, 0);
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
        XSync(m_display, False);
        watch(window);
    }

    // A click at a point of the window.
    void click(Window window, int x, int y)
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes))
            return;
        XTestFakeMotionEvent(m_display, -1, attributes.x + x, attributes.y + y, 0);
        XSync(m_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        XTestFakeButtonEvent(m_display, 1, True, 0);
        XSync(m_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeButtonEvent(m_display, 1, False, 0);
        XSync(m_display, False);
    }

    // A key, with Control held when `control`.
    void press(KeySym symbol, bool control = false)
    {
        KeyCode controlKey = XKeysymToKeycode(m_display, XK_Control_L);
        if (control)
            XTestFakeKeyEvent(m_display, controlKey, True, 0);
        KeyCode code = XKeysymToKeycode(m_display, symbol);
        XTestFakeKeyEvent(m_display, code, True, 0);
        XTestFakeKeyEvent(m_display, code, False, 0);
        if (control)
            XTestFakeKeyEvent(m_display, controlKey, False, 0);
        XFlush(m_display);
    }

    // Whether the program's main loop answers the window's ping (the toolkit answers it when it
    // takes the window's events) before `deadline`. A program that draws nothing may be busy.
    bool answers(Clock::time_point deadline)
    {
        Atom protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
        Atom ping = XInternAtom(m_display, "_NET_WM_PING", False);
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(ping);
        event.xclient.data.l[1] = long(++m_pings);
        event.xclient.data.l[2] = long(m_window);
        XSendEvent(m_display, m_window, False, NoEventMask, &event);
        XFlush(m_display);
        // Drawing meanwhile is not waited for here.
        return nextEvent(deadline, [&](const XEvent& reply) {
            return reply.type == ClientMessage && reply.xclient.message_type == protocols
                && Atom(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == long(m_pings);
        });
    }

    // Waits until the watched window's program answers and the window has drawn nothing for
    // `quiet`; false when it was still busy or drawing at `limit`.
    bool settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit)
    {
        auto deadline = Clock::now() + limit;
        if (!answers(deadline))
            return false;
        auto lastDrawn = Clock::now();
        while (true) {
            auto now = Clock::now();
            if (now - lastDrawn >= quiet)
                return true;
            if (now >= deadline)
                return false;
            if (nextDamage(std::min(deadline, lastDrawn + quiet)))
                lastDrawn = Clock::now();
        }
    }

    // Presses the key and gives the milliseconds until the watched window showed a change; none
    // when it showed none within `limit`.
    std::optional<double> keystrokeToFrame(KeySym symbol, std::chrono::milliseconds limit)
    {
        std::vector<char> before = pixels();
        XDamageSubtract(m_display, m_damage, None, None);
        auto pressed = Clock::now();
        m_lastPressed = pressed;
        press(symbol);
        auto deadline = pressed + limit;
        while (Clock::now() < deadline) {
            if (!nextDamage(deadline))
                break;
            auto drawn = Clock::now();
            if (pixels() != before)
                return std::chrono::duration<double, std::milli>(drawn - pressed).count();
        }
        m_undrawnPressed = pressed;
        m_beforeUndrawn = std::move(before);
        return std::nullopt;
    }

    // After a key that keystrokeToFrame() saw no change for: looks `limit` longer, and gives the
    // milliseconds from that key's press until the window changed, or none when it never did (the
    // key was lost, not late).
    std::optional<double> lateFrame(std::chrono::milliseconds limit)
    {
        auto deadline = Clock::now() + limit;
        while (true) {
            if (pixels() != m_beforeUndrawn)
                return std::chrono::duration<double, std::milli>(Clock::now() - m_undrawnPressed).count();
            if (Clock::now() >= deadline)
                return std::nullopt;
            // Pixels are looked at again at least every half second, damage reported or not.
            nextDamage(std::min(deadline, Clock::now() + std::chrono::milliseconds(500)));
        }
    }

    // When the last key of keystrokeToFrame() was pressed.
    Clock::time_point lastPressed() const { return m_lastPressed; }

    // Whether the keyboard's focus is in the watched window: a key pressed elsewhere is the
    // probe's fault, not the program's.
    bool hasFocus()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus == m_window;
    }

private:
    std::optional<Window> largestWindowOf(pid_t pid)
    {
        Window root = DefaultRootWindow(m_display), parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, root, &root, &parent, &children, &count))
            return std::nullopt;
        std::optional<Window> found;
        long largest = 0;
        for (unsigned int index = 0; index < count; ++index) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_display, children[index], &attributes) || attributes.map_state != IsViewable
                || attributes.override_redirect || x11WindowPid(m_display, children[index]) != pid)
                continue;
            long area = long(attributes.width) * attributes.height;
            if (area > largest) {
                largest = area;
                found = children[index];
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    void watch(Window window)
    {
        m_window = window;
        auto found = m_damages.find(window);
        if (found == m_damages.end())
            found = m_damages.emplace(window, XDamageCreate(m_display, window, XDamageReportNonEmpty)).first;
        m_damage = found->second;
        XDamageSubtract(m_display, m_damage, None, None);
        XSync(m_display, False);
    }

    // The next damage on the watched window before `deadline`.
    bool nextDamage(Clock::time_point deadline)
    {
        return nextEvent(deadline, [&](const XEvent& event) {
            return event.type == m_damageEvent + XDamageNotify
                && reinterpret_cast<const XDamageNotifyEvent*>(&event)->drawable == m_window;
        });
    }

    // Takes the display's events until one is `wanted`, or false at `deadline`. Damage on any window
    // is taken away as it is reported, so that the next drawing reports again.
    template<class Wanted>
    bool nextEvent(Clock::time_point deadline, Wanted wanted)
    {
        while (true) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == m_damageEvent + XDamageNotify) {
                    XDamageSubtract(m_display, reinterpret_cast<XDamageNotifyEvent*>(&event)->damage, None, None);
                    XFlush(m_display);
                }
                if (wanted(event))
                    return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd connection { ConnectionNumber(m_display), POLLIN, 0 };
            poll(&connection, 1, int(std::min<long long>(left, 50)));
        }
    }

    std::vector<char> pixels()
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, m_window, &attributes))
            return {};
        XImage* image = XGetImage(m_display, m_window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
        if (!image)
            return {};
        std::vector<char> bytes(image->data, image->data + std::size_t(image->bytes_per_line) * std::size_t(image->height));
        XDestroyImage(image);
        return bytes;
    }

    Display* m_display = nullptr;
    bool m_usable = false;
    int m_damageEvent = 0;
    Window m_window = 0;
    Damage m_damage = 0;
    unsigned long m_pings = 0;
    Clock::time_point m_lastPressed;
    Clock::time_point m_undrawnPressed;
    std::vector<char> m_beforeUndrawn;
    std::map<Window, Damage> m_damages;
};

}
