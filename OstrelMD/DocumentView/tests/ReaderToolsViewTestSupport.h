#pragma once

#include "ReaderToolsTestSupport.h"

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/MainLoop.h>

#include <adwaita.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>

namespace ostrel::testing {

// Declared before any widget a fixture makes.
struct Toolkit {
    Toolkit() { adw_init(); }
};

// A window around one widget for a view test; destroyed with the fixture.
class ToolWindow {
public:
    explicit ToolWindow(GtkWidget* child, int width = 480, int height = 320)
    {
        adw_init();
        window = refGObject(GTK_WINDOW(gtk_window_new()));
        gtk_window_set_default_size(window.get(), width, height);
        gtk_window_set_child(window.get(), child);
        gtk_window_present(window.get());
        settle();
    }
    ~ToolWindow()
    {
        gtk_window_destroy(window.get());
        MainLoop::runPending();
    }

    // Lets the toolkit map, lay out and draw.
    static void settle()
    {
        for (int round = 0; round < 20; ++round) {
            MainLoop::runPending();
            g_usleep(2000);
        }
    }

    // A picture of `widget` for a person to look at; the tests never compare it.
    static void save(GtkWidget* widget, const std::string& name)
    {
        settle();
        const int width = gtk_widget_get_width(widget);
        const int height = gtk_widget_get_height(widget);
        auto* native = gtk_widget_get_native(widget);
        if (width <= 0 || height <= 0 || !native)
            return;
        GdkPaintable* paintable = gtk_widget_paintable_new(widget);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, width, height);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        if (node) {
            GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(native), node, nullptr);
            auto path = std::filesystem::current_path() / ("ReaderTools-" + name + ".png");
            gdk_texture_save_to_png(texture, path.c_str());
            g_object_unref(texture);
            gsk_render_node_unref(node);
        }
        g_object_unref(paintable);
    }

    GObjectPtr<GtkWindow> window;
};

}
