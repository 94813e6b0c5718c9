/*
 * Runs a callback once, after the window's first paint, or at its destruction if no paint came
 * before. The signal handlers share one heap-allocated Waiting, which is freed together with the
 * "destroy" connection.
 */
#include <Shell/FirstFrame.h>

#include <utility>

namespace ostrel {

namespace {

// Lives as long as the window; the callback runs at most once.
struct Waiting {
    std::function<void()> drawn;
    GdkFrameClock* clock = nullptr;
    gulong painted = 0;

    void run()
    {
        if (clock && painted)
            g_signal_handler_disconnect(clock, std::exchange(painted, 0));
        // The callback is emptied before it is called, so a nested or later run() finds nothing to
        // do.
        if (auto action = std::exchange(drawn, nullptr))
            action();
    }
};

void afterPaint(GdkFrameClock*, gpointer data)
{
    static_cast<Waiting*>(data)->run();
}

void watchClock(GtkWidget* window, Waiting* waiting)
{
    if (waiting->painted || !waiting->drawn)
        return;
    waiting->clock = gtk_widget_get_frame_clock(window);
    if (waiting->clock)
        waiting->painted = g_signal_connect(waiting->clock, "after-paint", G_CALLBACK(afterPaint), waiting);
}

}

void afterFirstFrame(GtkWindow* window, std::function<void()> drawn)
{
    auto* waiting = new Waiting { std::move(drawn) };
    GtkWidget* widget = GTK_WIDGET(window);
    if (gtk_widget_get_realized(widget))
        watchClock(widget, waiting);
    g_signal_connect(widget, "realize", G_CALLBACK(+[](GtkWidget* realized, gpointer data) {
        watchClock(realized, static_cast<Waiting*>(data));
    }), waiting);
    // The frame clock is given up with the realized window; if nothing was painted yet, the next
    // "realize" watches the new clock, since drawn is still set.
    g_signal_connect(widget, "unrealize", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* waiting = static_cast<Waiting*>(data);
        if (waiting->clock && waiting->painted)
            g_signal_handler_disconnect(waiting->clock, std::exchange(waiting->painted, 0));
        waiting->clock = nullptr;
    }), waiting);
    g_signal_connect_data(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        static_cast<Waiting*>(data)->run();
    }), waiting, +[](gpointer data, GClosure*) { delete static_cast<Waiting*>(data); }, GConnectFlags(0));
}

}
