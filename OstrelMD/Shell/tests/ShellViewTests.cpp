/*
 * Opens real GTK windows through a window registry and checks their actions, splash, titles, sizes
 * and lookup. The fixture ties the parts together: a request to the registry runs a factory, the
 * factory builds the window from the shared context, and a map in the fixture owns it until
 * teardown. Time comes from a virtual clock that moves when a test advances it. GTK must be
 * initialised before a window is made, and gtk_init ends the process when there is no display to
 * open.
 */
#include <Shell/AcceleratorTable.h>
#include "NoLaunchSheets.h"
#include <Shell/PlaceholderWindow.h>
#include <Shell/ReaderWindow.h>
#include <Shell/ShellCommands.h>
#include <Shell/ShellContext.h>

#include <Focus/FocusedAction.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/VirtualClock.h>

#include <adwaita.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace ostrel;

namespace {

// Field order matters here. The initialiser of environment uses clock, flags and sheets, so these
// three must stay declared above it.
struct ShellViewFixture : ::testing::Test {
    static void SetUpTestSuite()
    {
        gtk_init();
        adw_init();
    }

    ShellViewFixture()
    {
        // A non-unique application doesn't look for a running instance with the same ID, so test
        // processes running side by side stay apart.
        application = adoptGObject(gtk_application_new("org.ostrelmd.ShellViewTests", G_APPLICATION_NON_UNIQUE));
        // Registering emits the startup signal, which GTK requires before windows are added to an
        // application.
        g_application_register(G_APPLICATION(application.get()), nullptr, nullptr);
        tables = shellCommandTables(ShellCommandTargets { [this](Scene scene) { registry.open(scene); }, [] { }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr });
        // The callback notes a closed window but leaves it in the windows map, so the pointer can
        // still be compared afterwards.
        context = std::make_unique<ShellContext>(ShellContext { application.get(), registry, environment, tables, std::nullopt,
            [this](SceneWindow* window) { closed.push_back(window); } });
        // The factory returns nothing. The registry can hand the window back from open only
        // because the window makes itself known to it while being built.
        registry.setFactory(Scene::reader, [this](std::optional<Uuid> value) {
            auto window = std::make_unique<ReaderWindow>(*context, value);
            windows.emplace(window.get(), std::move(window));
        });
        for (Scene scene : { Scene::about, Scene::help, Scene::writingDesk }) {
            // The scene is captured by value because the factory is called long after this loop
            // variable has gone.
            registry.setFactory(scene, [this, scene](std::optional<Uuid> value) {
                auto window = std::make_unique<PlaceholderWindow>(*context, scene, value);
                windows.emplace(window.get(), std::move(window));
            });
        }
    }

    ~ShellViewFixture() override
    {
        // Windows go first, while the registry, context and clock they were built with still
        // exist. Running the pending main loop work then lets callbacks queued by their
        // destruction finish before the other fields are destroyed.
        windows.clear();
        MainLoop::runPending();
    }

    // The cast holds because the reader factory above makes nothing but ReaderWindow objects.
    ReaderWindow& openReader() { return *static_cast<ReaderWindow*>(registry.open(Scene::reader)); }

    VirtualClock clock;
    LaunchFlags flags;
    NoLaunchSheets sheets;
    ReaderWindowEnvironment environment { clock, flags, sheets, [] { return false; }, [] { } };
    WindowRegistry registry;
    GObjectPtr<GtkApplication> application;
    std::vector<CommandTable> tables;
    std::unique_ptr<ShellContext> context;
    std::vector<SceneWindow*> closed;
    std::map<SceneWindow*, std::unique_ptr<SceneWindow>> windows;
};

// Asks the window's own action group, where names carry no prefix. Activation through a widget, as
// in the next test, needs the "win." prefix.
bool enabled(ReaderWindow& window, const char* action)
{
    return g_action_group_get_action_enabled(G_ACTION_GROUP(window.window()), action);
}

}

TEST_F(ShellViewFixture, AReaderWindowsActionsFollowTheValuesItPublishes)
{
    auto& window = openReader();
    EXPECT_TRUE(enabled(window, "open-file"));
    EXPECT_FALSE(enabled(window, "reload-document"));
    int reloads = 0;
    // Publishing a callback is what enables the action, and withdrawing it disables the action
    // again. The callback refers to a local counter, so it must not be called after the test
    // returns.
    window.model().focusedValues().publish<FocusedCallback>(FocusedKey::reloadDocument, [&] { ++reloads; });
    EXPECT_TRUE(enabled(window, "reload-document"));
    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window.window()), "win.reload-document", nullptr));
    EXPECT_EQ(reloads, 1);
    window.model().focusedValues().withdraw(FocusedKey::reloadDocument);
    EXPECT_FALSE(enabled(window, "reload-document"));
}

TEST_F(ShellViewFixture, OnlyTheFirstReaderWindowHasTheSplashAndItsCloseButtonEndsIt)
{
    auto& first = openReader();
    auto& second = openReader();
    EXPECT_TRUE(first.model().splash().isVisible());
    EXPECT_FALSE(second.model().splash().isVisible());

    GtkWidget* root = gtk_window_get_child(first.window());
    ASSERT_NE(root, nullptr);
    // The button in the first window's overlay is the splash's close button.
    GtkWidget* close = nullptr;
    // Depth-first walk without recursion: down to the first child, else to the next sibling, else
    // up until an ancestor has one. With children A and B under the root and A1 inside A, the
    // order is A, A1, B. Climbing back to the root sets widget to null, which ends both loops.
    for (GtkWidget* widget = gtk_widget_get_first_child(root); widget && !close;) {
        if (g_strcmp0(gtk_widget_get_name(widget), "splash.close") == 0)
            close = widget;
        GtkWidget* next = gtk_widget_get_first_child(widget);
        while (!next && widget) {
            next = gtk_widget_get_next_sibling(widget);
            if (!next)
                widget = gtk_widget_get_parent(widget) == root ? nullptr : gtk_widget_get_parent(widget);
        }
        widget = next;
    }
    ASSERT_NE(close, nullptr);
    // Emitting the signal runs the button's handlers directly, with no pointer event or drawn
    // window needed.
    g_signal_emit_by_name(close, "clicked");
    EXPECT_FALSE(first.model().splash().isVisible());
    // A timer left over from the splash would get its turn within these five seconds, and the
    // splash must still be hidden after it.
    clock.advance(std::chrono::seconds(5));
    EXPECT_FALSE(first.model().splash().isVisible());
}

TEST_F(ShellViewFixture, SingleWindowsAreMadeOnceWithTheirTitleAndSize)
{
    auto* help = static_cast<PlaceholderWindow*>(registry.open(Scene::help));
    EXPECT_EQ(registry.open(Scene::help), help);
    EXPECT_STREQ(gtk_window_get_title(help->window()), "Ostrel MD Help");
    int width = 0;
    int height = 0;
    // The default size is the one asked for at construction, so it can be read before any layout
    // has taken place.
    gtk_window_get_default_size(help->window(), &width, &height);
    EXPECT_EQ(width, 920);
    EXPECT_EQ(height, 640);

    auto* about = static_cast<PlaceholderWindow*>(registry.open(Scene::about));
    EXPECT_STREQ(gtk_window_get_title(about->window()), "About Ostrel MD");
    EXPECT_FALSE(gtk_window_get_resizable(about->window())) << "sized by its content";

    // The check follows with no turn of the main loop between, so the closing has to be reported
    // during this call. The help window is still open and must not appear in the list.
    gtk_window_destroy(about->window());
    EXPECT_EQ(closed, (std::vector<SceneWindow*> { about }));
}

TEST_F(ShellViewFixture, ADeskWindowPerPointerAndAReaderFoundByItsDocument)
{
    auto document = Uuid::random();
    auto* desk = registry.open(Scene::writingDesk, document);
    EXPECT_EQ(registry.open(Scene::writingDesk, document), desk);
    auto& reader = openReader();
    // The reader was opened empty. Setting the ID on its model must reach the registry, or the
    // request below would build a second reader instead of finding this one.
    reader.model().documentID().set(document);
    EXPECT_EQ(registry.open(Scene::reader, document), &reader);
}

TEST(AcceleratorTableGtk, EveryAcceleratorIsOneTheToolkitReads)
{
    // This test doesn't use the fixture, so it initialises GTK itself; a repeated call does
    // nothing.
    gtk_init();
    for (const auto& entry : acceleratorTable()) {
        SCOPED_TRACE(std::string(entry.action));
        guint key = 0;
        GdkModifierType modifiers {};
        // The copy guarantees the null terminator that GTK's parser expects. On failure the parser
        // sets the key to 0.
        EXPECT_TRUE(gtk_accelerator_parse(std::string(entry.accelerator).c_str(), &key, &modifiers));
        EXPECT_NE(key, 0u);
    }
}
