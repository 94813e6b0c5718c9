#include <Shell/MenuBarRelease.h>

#include <Shell/ClosedPopovers.h>

#include <PlatformKit/UndoManager.h>
#include <Shell/FocusedEditing.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/MainLoop.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

struct MenuBarReleaseTest : ::testing::Test {
    static void SetUpTestSuite() { gtk_init(); }

    MenuBarReleaseTest()
    {
        auto menus = adoptGObject(g_menu_new());
        for (const char* title : { "File", "View", "Help" }) {
            auto menu = adoptGObject(g_menu_new());
            g_menu_append(menu.get(), "Item", "win.none");
            g_menu_append_submenu(menus.get(), title, G_MENU_MODEL(menu.get()));
        }
        window = GTK_WINDOW(gtk_window_new());
        bar = gtk_popover_menu_bar_new_from_model(G_MENU_MODEL(menus.get()));
        auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_append(GTK_BOX(box), bar);
        text = gtk_text_view_new();
        gtk_box_append(GTK_BOX(box), text);
        gtk_window_set_child(window, box);
        gtk_window_set_default_size(window, 400, 200);
        release = std::make_unique<MenuBarRelease>(window, bar);
        gtk_window_present(window);
        MainLoop::runUntil([this] { return gtk_widget_get_width(title("Help")) > 0; });
    }

    ~MenuBarReleaseTest() override
    {
        release.reset();
        gtk_window_destroy(window);
        MainLoop::runPending();
    }

    GtkWidget* title(const std::string& name) const
    {
        for (auto* item = gtk_widget_get_first_child(bar); item; item = gtk_widget_get_next_sibling(item)) {
            for (auto* label = gtk_widget_get_first_child(item); label; label = gtk_widget_get_next_sibling(label)) {
                if (GTK_IS_LABEL(label) && name == gtk_label_get_label(GTK_LABEL(label)))
                    return item;
            }
        }
        return nullptr;
    }

    // The widget's motion controllers, in the order they were added.
    static std::vector<GObject*> motionControllers(GtkWidget* widget)
    {
        std::vector<GObject*> found;
        auto controllers = GObjectPtr<GListModel>::adopt(gtk_widget_observe_controllers(widget));
        for (guint index = 0; index < g_list_model_get_n_items(controllers.get()); ++index) {
            auto controller = GObjectPtr<GObject>::adopt(G_OBJECT(g_list_model_get_item(controllers.get(), index)));
            if (GTK_IS_EVENT_CONTROLLER_MOTION(controller.get()))
                found.push_back(controller.get());
        }
        return found;
    }

    // The pointer moving over the bar to the middle of `name`, as the bar's watchers hear it.
    void pointerOver(const std::string& name)
    {
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(title(name), bar, &bounds));
        for (auto* watch : motionControllers(bar))
            g_signal_emit_by_name(watch, "motion", double(bounds.origin.x + bounds.size.width / 2), double(bounds.size.height / 2));
    }

    void pointerOffTheBar()
    {
        pointerOver("File");
        for (auto* watch : motionControllers(bar))
            g_signal_emit_by_name(watch, "leave");
    }

    // The toolkit's report that the pointer entered the title (it also sends one when the pointer
    // crosses where the title's closed menu last lay).
    void enters(const std::string& name)
    {
        g_signal_emit_by_name(motionControllers(title(name)).front(), "enter", 4.0, 4.0);
        MainLoop::runPending();
    }

    static GtkPopover* menuOf(GtkWidget* title)
    {
        for (auto* child = gtk_widget_get_first_child(title); child; child = gtk_widget_get_next_sibling(child)) {
            if (GTK_IS_POPOVER(child))
                return GTK_POPOVER(child);
        }
        return nullptr;
    }

    std::optional<std::string> selected() const
    {
        for (const char* name : { "File", "View", "Help" }) {
            if (gtk_widget_get_state_flags(title(name)) & GTK_STATE_FLAG_SELECTED)
                return name;
        }
        return std::nullopt;
    }

    GtkWindow* window = nullptr;
    GtkWidget* bar = nullptr;
    GtkWidget* text = nullptr;
    std::unique_ptr<MenuBarRelease> release;
    // Where the keyboard was when the next event would have been taken.
    GtkWidget* focusSeen = nullptr;
};

// With no menu open, the title shown selected is the one under the pointer, whichever title the
// toolkit last heard the pointer enter.
TEST_F(MenuBarReleaseTest, WithNoMenuOpenTheSelectedTitleIsTheOneUnderThePointer)
{
    struct Case {
        const char* pointer; // nullptr: off the bar
        const char* entered;
        std::optional<std::string> shown;
    };
    for (const Case& step : {
             Case { "Help", "Help", "Help" },
             Case { "Help", "View", "Help" },
             Case { "View", "View", "View" },
             Case { nullptr, "View", std::nullopt },
         }) {
        SCOPED_TRACE(std::string("pointer over ") + (step.pointer ? step.pointer : "nothing") + ", entered " + step.entered);
        if (step.pointer)
            pointerOver(step.pointer);
        else
            pointerOffTheBar();
        enters(step.entered);
        EXPECT_EQ(selected(), step.shown);
    }
}

// A command chosen from the bar runs while the bar holds the keyboard: it acts on the text view
// that had it before, as Undo and Redo do there, not on the window's own list.
TEST_F(MenuBarReleaseTest, ACommandChosenFromTheBarActsWhereTheKeyboardWas)
{
    EXPECT_EQ(MenuBarRelease::focusOutsideBar(nullptr), nullptr);
    gtk_widget_grab_focus(text);
    auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));
    gtk_text_buffer_insert_interactive_at_cursor(buffer, "heron", -1, TRUE);
    ASSERT_TRUE(gtk_widget_grab_focus(title("File")));
    ASSERT_EQ(gtk_window_get_focus(window), title("File"));
    EXPECT_EQ(MenuBarRelease::focusOutsideBar(window), text);

    UndoManager windowUndo;
    auto contents = [buffer] {
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        char* all = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        std::string copy(all);
        g_free(all);
        return copy;
    };
    runEditCommand(window, EditCommand::undo, &windowUndo);
    EXPECT_EQ(contents(), "");
    runEditCommand(window, EditCommand::redo, &windowUndo);
    EXPECT_EQ(contents(), "heron");
    EXPECT_TRUE(undoMenuTitles(window, &windowUndo).canUndo);

    // Once that text view has gone, a command from the bar has nothing to act on.
    gtk_box_remove(GTK_BOX(gtk_widget_get_parent(text)), text);
    text = nullptr;
    EXPECT_EQ(MenuBarRelease::focusOutsideBar(window), nullptr);
}

// A menu of the bar closed by a screen reader (an item activated through accessibility, or the
// menu told to close) hands the keyboard straight back to where it was before the menu opened:
// given to the menu's title meanwhile, a Return typed at once opened the menu again.
TEST_F(MenuBarReleaseTest, AMenuClosedWithoutAClickGivesTheKeyboardBackWithoutPassingItToItsTitle)
{
    releaseClosedPopoversOnce();
    gtk_widget_grab_focus(text);
    auto* menu = menuOf(title("View"));
    ASSERT_NE(menu, nullptr);
    gtk_popover_popup(menu);
    ASSERT_TRUE(MainLoop::runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)); }));
    // The menu takes the keyboard as it opens; on a loaded machine its first frame may come later.
    gtk_widget_child_focus(GTK_WIDGET(menu), GTK_DIR_TAB_FORWARD);
    ASSERT_TRUE(MainLoop::runUntil([&] {
        auto* focus = gtk_window_get_focus(window);
        return focus && (focus == GTK_WIDGET(menu) || gtk_widget_is_ancestor(focus, GTK_WIDGET(menu)));
    }));

    std::vector<GtkWidget*> focused;
    auto watch = connectSignal(window, "notify::focus-widget", [&] { focused.push_back(gtk_window_get_focus(window)); });
    gtk_popover_popdown(menu);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !gtk_widget_get_realized(GTK_WIDGET(menu)); }));
    MainLoop::runPending();
    EXPECT_EQ(gtk_window_get_focus(window), text);
    for (auto* widget : focused) {
        EXPECT_FALSE(widget && (widget == bar || gtk_widget_is_ancestor(widget, bar)))
            << "the keyboard went to " << G_OBJECT_TYPE_NAME(widget) << " in the menu bar";
    }
}

// The title the pointer crosses takes the keyboard (the toolkit's way); the bar hands it back
// before the next event is taken, so a key typed as the pointer comes onto the bar still goes
// where the person was typing.
TEST_F(MenuBarReleaseTest, AKeyTypedAsThePointerCrossesATitleGoesWhereTheKeyboardWas)
{
    gtk_widget_grab_focus(text);
    MainLoop::runPending();
    pointerOver("View");
    g_signal_emit_by_name(motionControllers(title("View")).front(), "enter", 4.0, 4.0);
    // The toolkit takes the next event at this priority.
    g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
        auto* self = static_cast<MenuBarReleaseTest*>(data);
        self->focusSeen = gtk_window_get_focus(self->window);
        return G_SOURCE_REMOVE;
    }, this, nullptr);
    MainLoop::runPending();
    EXPECT_EQ(focusSeen, text);
    EXPECT_EQ(gtk_window_get_focus(window), text);
}

}
