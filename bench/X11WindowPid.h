/*
 * Asks the X server for one window property and turns a missing or odd reply into an empty result.
 */
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>

namespace ostrel::bench {

// The process id a top-level window names as its owner (_NET_WM_PID), or none.
inline std::optional<long> x11WindowPid(Display* display, Window window)
{
    // True only looks the atom up, giving None if it was never interned.
    Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == None)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) != Success)
        return std::nullopt;
    std::optional<long> pid;
    // Xlib returns format 32 items as longs, even where long has 64 bits.
    if (data && count == 1 && format == 32)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

}
