/*
 * Tests the find bar's widgets over a reader that searches a fixed sentence. Text put in the field
 * reaches the session at once and is searched for after the pause on the virtual clock; the result
 * then sets the label and whether the arrows can be used. Signals and shortcuts are triggered
 * directly instead of through real key or pointer events, and the main loop is run afterwards so
 * that their effects are in place before they are checked.
 */
#include "ReaderToolsViewTestSupport.h"

#include <DocumentView/FindBarView.h>

namespace ostrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class FindBarViewTest : public ::testing::Test {
protected:
    Toolkit toolkit;
    void type(const char* text)
    {
        // This replaces the whole text, so successive calls give successive states of the field,
        // not added letters.
        gtk_editable_set_text(GTK_EDITABLE(bar.field()), text);
        MainLoop::runPending();
    }
    void click(GtkButton* button)
    {
        g_signal_emit_by_name(button, "clicked");
        MainLoop::runPending();
    }

    // "reader" occurs twice in this sentence, and "zebra" not at all.
    SearchingReader reader { "The reader shows the document; the find bar searches the reader." };
    ReaderSession session { reader };
    VirtualClock clock;
    FindBarView bar { session, clock };
    // Declared after the bar, whose widget it shows, so the window is destroyed first.
    ToolWindow window { bar.widget(), 640, 80 };
};

TEST_F(FindBarViewTest, TypingSearchesAfterThePauseAndTheArrowsFollowTheResult)
{
    // Showing the bar puts the keyboard in the field (the entry's inner text widget).
    auto* focus = gtk_window_get_focus(window.window.get());
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus == GTK_WIDGET(bar.field()) || gtk_widget_is_ancestor(focus, GTK_WIDGET(bar.field())));
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(bar.previousButton())));
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(bar.nextButton())));
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(bar.doneButton())));
    EXPECT_STREQ(gtk_label_get_text(bar.status()), "");

    type("r");
    type("re");
    type("reader");
    EXPECT_EQ(session.findQuery.get(), "reader");
    tick(clock, 150ms);
    EXPECT_EQ(reader.queries.back(), "reader");
    EXPECT_STREQ(gtk_label_get_text(bar.status()), "1 of 2");
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(bar.previousButton())));
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(bar.nextButton())));
    ToolWindow::save(bar.widget(), "find-bar");

    // The entry emits "activate" for Return. The search for this text is already done, so Return
    // steps from match 1 to 2 instead of searching again.
    g_signal_emit_by_name(bar.field(), "activate");
    MainLoop::runPending();
    EXPECT_STREQ(gtk_label_get_text(bar.status()), "2 of 2");

    type("zebra");
    tick(clock, 150ms);
    EXPECT_STREQ(gtk_label_get_text(bar.status()), "No matches");
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(bar.nextButton())));
}

// The page's search selecting its match takes the primary selection from the field: the query is
// selected again while the person has not touched the field, and is left as the person leaves it.
TEST_F(FindBarViewTest, TheLastQueryStaysSelectedWhenAnotherTakesThePrimarySelection)
{
    type("reader");
    bar.focusField();
    auto* primary = gtk_widget_get_primary_clipboard(GTK_WIDGET(bar.field()));
    auto selectedAll = [&] {
        int start = 0;
        int end = 0;
        // The selection must run from 0 to 6, the length of "reader"; a partial selection does not
        // count.
        return gtk_editable_get_selection_bounds(GTK_EDITABLE(bar.field()), &start, &end) && start == 0 && end == 6;
    };
    // A key reaches the field's own handler first, then moves the caret.
    auto press = [&](guint keyval) {
        // The list of controllers and each item taken from it come with a reference of their own,
        // released below.
        auto* keys = gtk_widget_observe_controllers(GTK_WIDGET(bar.field()));
        for (guint index = 0; index < g_list_model_get_n_items(keys); ++index) {
            auto* controller = G_OBJECT(g_list_model_get_item(keys, index));
            if (GTK_IS_EVENT_CONTROLLER_KEY(controller))
                g_signal_emit_by_name(controller, "key-pressed", keyval, 0, GdkModifierType(0), nullptr);
            g_object_unref(controller);
        }
        g_object_unref(keys);
    };
    ASSERT_TRUE(selectedAll());
    // A modifier still held from the shortcut that opened the bar is not the person touching it.
    press(GDK_KEY_Control_L);
    // Another owner of the primary selection makes the field drop its own selection, and the bar
    // has to restore it. That may take several turns of the main loop, hence the wait.
    gdk_clipboard_set_text(primary, "the match the page selected");
    EXPECT_TRUE(MainLoop::runUntil(selectedAll));

    press(GDK_KEY_Left);
    // Emitting the signal runs the handlers but does not move the caret, so the test does what the
    // Left key would do. Setting the position also ends the selection.
    gtk_editable_set_position(GTK_EDITABLE(bar.field()), 3);
    // Gives the bar the chance to select the text again, which it must not do once a real key was
    // pressed.
    MainLoop::runPending();
    EXPECT_FALSE(gtk_editable_get_selection_bounds(GTK_EDITABLE(bar.field()), nullptr, nullptr));
}

TEST_F(FindBarViewTest, DoneClosesTheSearchAndTheFieldFollowsTheSession)
{
    session.findShown.set(true);
    type("find");
    tick(clock, 150ms);
    click(bar.doneButton());
    EXPECT_FALSE(session.findShown.get());
    EXPECT_EQ(reader.clears, 1);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(bar.field())), "find");

    session.findQuery.set("bar");
    // The main loop is not run before this check: the field has to follow the session as soon as
    // the query is set.
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(bar.field())), "bar");
}

TEST_F(FindBarViewTest, EscapeAnywhereInTheBarClosesIt)
{
    session.findShown.set(true);
    type("reader");
    tick(clock, 150ms);
    // The bar's one shortcut: Escape, caught before the field sees it.
    GtkShortcut* escape = nullptr;
    auto* controllers = gtk_widget_observe_controllers(bar.widget());
    // The search ends at the first shortcut controller that holds exactly one shortcut. The
    // shortcut keeps its own reference, so it outlives the controller's release here and is
    // released after its last use.
    for (guint index = 0; index < g_list_model_get_n_items(controllers) && !escape; ++index) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, index));
        if (GTK_IS_SHORTCUT_CONTROLLER(controller) && g_list_model_get_n_items(G_LIST_MODEL(controller)) == 1)
            escape = static_cast<GtkShortcut*>(g_list_model_get_item(G_LIST_MODEL(controller), 0));
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    ASSERT_NE(escape, nullptr);
    auto* expected = gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0));
    // Triggers are compared by value, so a newly made one for Escape without modifiers can stand
    // for the expected key.
    EXPECT_TRUE(gtk_shortcut_trigger_equal(gtk_shortcut_get_trigger(escape), expected));
    g_object_unref(expected);
    // Activating the action reports whether it was handled; the closing itself is checked after
    // the main loop has run.
    EXPECT_TRUE(gtk_shortcut_action_activate(gtk_shortcut_get_action(escape), GTK_SHORTCUT_ACTION_EXCLUSIVE, bar.widget(), nullptr));
    g_object_unref(escape);
    MainLoop::runPending();
    EXPECT_FALSE(session.findShown.get());
    EXPECT_EQ(session.findResult.get(), FindResult::none());
    EXPECT_EQ(reader.clears, 1);
}

TEST_F(FindBarViewTest, TheStackedLayoutKeepsTheFieldAndItsText)
{
    type("document");
    GtkWidget* field = GTK_WIDGET(bar.field());
    bar.setStacked(true);
    ToolWindow::settle();
    // The same widget has to be moved between layouts, not made anew, or its text, caret and focus
    // would be lost.
    EXPECT_EQ(GTK_WIDGET(bar.field()), field);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(bar.field())), "document");
    EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(bar.widget())), GTK_ORIENTATION_VERTICAL);
    ToolWindow::save(bar.widget(), "find-bar-stacked");
    // Going back shows that the change of layout works in both directions.
    bar.setStacked(false);
    EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(bar.widget())), GTK_ORIENTATION_HORIZONTAL);
}

}
}
