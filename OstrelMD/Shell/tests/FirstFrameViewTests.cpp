#include <Shell/FirstFrame.h>

#include <PlatformKit/MainLoop.h>

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

struct FirstFrameTest : ::testing::Test {
    static void SetUpTestSuite() { gtk_init(); }
};

// Work held for the first frame starts once it is drawn, not while the window is only being
// built, and never again for later frames.
TEST_F(FirstFrameTest, RunsOnceAfterTheFirstFrameIsDrawn)
{
    GtkWidget* window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), gtk_label_new("content"));
    int runs = 0;
    afterFirstFrame(GTK_WINDOW(window), [&] { ++runs; });
    MainLoop::runPending();
    EXPECT_EQ(runs, 0);

    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(MainLoop::runUntil([&] { return runs > 0; }));
    gtk_widget_queue_draw(window);
    bool drawnAgain = false;
    auto* clock = gtk_widget_get_frame_clock(window);
    auto handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer flag) {
        *static_cast<bool*>(flag) = true;
    }), &drawnAgain);
    ASSERT_TRUE(MainLoop::runUntil([&] { return drawnAgain; }));
    g_signal_handler_disconnect(clock, handler);
    gtk_window_destroy(GTK_WINDOW(window));
    MainLoop::runPending();
    EXPECT_EQ(runs, 1);
}

// A window that goes before it was ever drawn does not leave the held work waiting forever.
TEST_F(FirstFrameTest, RunsWhenTheWindowGoesUndrawn)
{
    GtkWidget* window = gtk_window_new();
    int runs = 0;
    afterFirstFrame(GTK_WINDOW(window), [&] { ++runs; });
    gtk_window_destroy(GTK_WINDOW(window));
    MainLoop::runPending();
    EXPECT_EQ(runs, 1);
}

}
