#pragma once

// The pointer and the keyboard driven through the display's server, as a person drives them: the
// server sends each key to the window that has the keyboard as it is pressed, whatever the program
// has read by then. xdotool runs to its end while this program reads nothing, so every click and
// key is with the server before the program takes the first of them.
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

// From the toolkit's X11 backend, declared here: its header brings Xlib's macros (None, Status,
// Bool) into every test read after it.
extern "C" GType gdk_x11_surface_get_type(void);
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace ostrel::testing {

// The middle of `widget` in its window's coordinates on the display; none off the X display.
struct DisplayPoint {
    unsigned long window = 0;
    int x = 0;
    int y = 0;
};

inline std::optional<DisplayPoint> displayPointOf(GtkWidget* widget)
{
    auto* native = gtk_widget_get_native(widget);
    auto* surface = native ? gtk_native_get_surface(native) : nullptr;
    graphene_rect_t bounds;
    if (!surface || !G_TYPE_CHECK_INSTANCE_TYPE(surface, gdk_x11_surface_get_type()) || !gtk_widget_compute_bounds(widget, GTK_WIDGET(native), &bounds))
        return std::nullopt;
    double x = 0;
    double y = 0;
    gtk_native_get_surface_transform(native, &x, &y);
    return DisplayPoint { gdk_x11_surface_get_xid(surface), int(x + bounds.origin.x + bounds.size.width / 2),
        int(y + bounds.origin.y + bounds.size.height / 2) };
}

// Runs xdotool with `arguments` to its end; whether it ran and succeeded.
inline bool runXdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int status = -1;
    const bool spawned = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
        nullptr, &status, nullptr);
    return spawned && g_spawn_check_wait_status(status, nullptr);
}

// A click on `widget` with the primary button, and `keys` (xdotool's key names) pressed right after.
inline bool clickThenPress(GtkWidget* widget, const std::vector<std::string>& keys)
{
    auto point = displayPointOf(widget);
    if (!point)
        return false;
    std::vector<std::string> arguments { "mousemove", "--window", std::to_string(point->window), std::to_string(point->x),
        std::to_string(point->y), "click", "1" };
    if (!keys.empty()) {
        arguments.push_back("key");
        arguments.insert(arguments.end(), keys.begin(), keys.end());
    }
    return runXdotool(std::move(arguments));
}

// Keys pressed wherever the display's keyboard is now.
inline bool pressOnDisplay(const std::vector<std::string>& keys)
{
    std::vector<std::string> arguments { "key" };
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return runXdotool(std::move(arguments));
}

}
