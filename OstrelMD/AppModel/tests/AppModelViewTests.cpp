/*
 * Checks the theme setting, the colour scheme widgets and the sheets against real GTK windows. A
 * settings write is expected to reach the style manager, the palette and the widgets at once,
 * while a sheet's dismissal arrives only when the main loop runs. The window sheet tests let
 * several presenters share one request property, and follow which window claims the request and
 * what clears it again.
 */
#include <AppModel/AppTheme.h>
#include <AppModel/AttachedSheet.h>
#include <AppModel/ColourSchemeGrid.h>
#include <AppModel/ColourSchemeStyle.h>
#include <AppModel/ColourSchemeWindow.h>
#include <AppModel/NewLabelRequest.h>
#include <AppModel/StoredAppearance.h>
#include <AppModel/WindowSheet.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <adwaita.h>
#include <gtest/gtest.h>

#include <cmath>

namespace ostrel {
namespace {

// Test locals such as grids, themes and presenters are gone before this fixture's members, so they
// may refer to the settings and windows freely.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override { adw_init(); }
    void TearDown() override
    {
        // The default style manager belongs to the whole process, so a scheme forced by one test
        // would carry over into the next without this.
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
        MainLoop::runPending();
    }

    // A window of our own, destroyed with the test.
    GtkWindow* makeWindow()
    {
        // The fixture keeps its own reference, so the pointer stays valid for the destructor even
        // when a test has destroyed the window itself.
        m_windows.push_back(refGObject(GTK_WINDOW(gtk_window_new())));
        return m_windows.back().get();
    }

    testing::TemporaryFolder folder;
    VirtualClock clock;
    Settings settings { clock, folder / "settings.ini" };

    // The body runs before the members are destroyed, so the settings and the clock still exist
    // while the windows go.
    ~ViewTest() override
    {
        for (auto& window : m_windows)
            gtk_window_destroy(window.get());
    }

private:
    std::vector<GObjectPtr<GtkWindow>> m_windows;
};

// Looks up the named accent colour as the widget's own style sees it and packs it as 0xRRGGBB, so
// that it can be compared with a palette value.
Colour accentOf(GtkWidget* widget)
{
    GdkRGBA colour {};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    EXPECT_TRUE(gtk_style_context_lookup_color(gtk_widget_get_style_context(widget), "accent_bg_color", &colour));
    G_GNUC_END_IGNORE_DEPRECATIONS
    auto byte = [](float value) { return static_cast<Colour>(std::lround(value * 255)); };
    return (byte(colour.red) << 16) | (byte(colour.green) << 8) | byte(colour.blue);
}

TEST_F(ViewTest, ThemeSettingSwitchesTheWholeApplicationAtOnce)
{
    auto* manager = adw_style_manager_get_default();
    // Stored before the theme object exists, so the first two expectations check that construction
    // applies the setting. The table below checks later changes.
    settings.setString(StoredAppearance::themeKey, "dark");
    AppTheme theme(settings);
    EXPECT_EQ(adw_style_manager_get_color_scheme(manager), ADW_COLOR_SCHEME_FORCE_DARK);
    EXPECT_TRUE(adw_style_manager_get_dark(manager));

    struct Case {
        const char* theme;
        AdwColorScheme scheme;
    };
    // Values are matched with their case, so "Dark" gives the default scheme and not the dark one.
    const Case cases[] = {
        { "light", ADW_COLOR_SCHEME_FORCE_LIGHT },
        { "dark", ADW_COLOR_SCHEME_FORCE_DARK },
        { "system", ADW_COLOR_SCHEME_DEFAULT },
        { "Dark", ADW_COLOR_SCHEME_DEFAULT },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.theme);
        settings.setString(StoredAppearance::themeKey, testCase.theme);
        EXPECT_EQ(adw_style_manager_get_color_scheme(manager), testCase.scheme);
    }
}

TEST_F(ViewTest, ColourSchemeTintsEveryWindowAndFollowsTheLook)
{
    auto* first = makeWindow();
    auto* second = makeWindow();
    auto* label = gtk_label_new("x");
    gtk_window_set_child(second, label);
    // Taken before any scheme is applied, to compare with once the scheme is back to system.
    const auto standardAccent = accentOf(GTK_WIDGET(first));

    ColourSchemeWindow schemes(settings);
    EXPECT_FALSE(schemes.palette());

    StoredAppearance appearance(settings);
    appearance.setColourScheme(ColourScheme::slate);
    EXPECT_EQ(schemes.palette(), palette(ColourScheme::slate, false));
    EXPECT_EQ(accentOf(GTK_WIDGET(first)), 0x2E5A80u);
    // The label is a child in the second window, so this covers both another window and inherited
    // colours.
    EXPECT_EQ(accentOf(label), 0x2E5A80u);

    AppTheme theme(settings);
    // Only the theme changes here; the scheme window has to move to the dark variant of slate
    // without the scheme being set again.
    settings.setString(StoredAppearance::themeKey, "dark");
    EXPECT_EQ(schemes.palette(), palette(ColourScheme::slate, true));
    EXPECT_EQ(accentOf(GTK_WIDGET(second)), 0x7FAAD0u);

    appearance.setColourScheme(ColourScheme::system);
    EXPECT_FALSE(schemes.palette());
    EXPECT_EQ(accentOf(GTK_WIDGET(first)), standardAccent);
}

TEST_F(ViewTest, GridStoresTheClickedSchemeAndFollowsTheSetting)
{
    ColourSchemeGrid grid(settings);
    auto* window = makeWindow();
    gtk_window_set_child(window, grid.widget());
    gtk_window_present(window);
    MainLoop::runPending();

    EXPECT_EQ(grid.chosen(), ColourScheme::system);
    for (auto scheme : allColourSchemes) {
        SCOPED_TRACE(rawValue(scheme));
        EXPECT_EQ(gtk_widget_get_name(grid.button(scheme)), "settings.colourScheme." + std::string(rawValue(scheme)));
    }
    // Emits the signal itself, so the button's handler runs without any pointer input.
    g_signal_emit_by_name(grid.button(ColourScheme::ocean), "clicked");
    EXPECT_EQ(settings.stringValue(colourSchemeKey, ""), "ocean");
    EXPECT_EQ(grid.chosen(), ColourScheme::ocean);

    // The other direction: the setting is written from outside and the grid has to follow.
    StoredAppearance(settings).setColourScheme(ColourScheme::plum);
    EXPECT_EQ(grid.chosen(), ColourScheme::plum);
    // Drawn with the new choice (the previews draw through the cells).
    MainLoop::runPending();
}

// The window keeps the widget after the grid object has gone, and then draws it. There is no value
// to compare; the test passes when the drawing ends without a crash.
TEST_F(ViewTest, GridWidgetOutlivingTheGridDrawsNothingStale)
{
    auto* window = makeWindow();
    {
        ColourSchemeGrid grid(settings);
        gtk_window_set_child(window, grid.widget());
    }
    gtk_window_present(window);
    MainLoop::runPending();
}

TEST_F(ViewTest, AttachedSheetIsModalOverItsParentAndTellsOfADismissalLater)
{
    auto* parent = makeWindow();
    int dismissed = 0;
    auto sheet = std::make_unique<AttachedSheet>(parent, gtk_label_new("Sheet"), [&] { ++dismissed; });
    EXPECT_EQ(gtk_window_get_transient_for(sheet->window()), parent);
    EXPECT_TRUE(gtk_window_get_modal(sheet->window()));

    gtk_window_close(sheet->window());
    // The callback does not run inside the close call, only once the loop does.
    EXPECT_EQ(dismissed, 0);
    MainLoop::runPending();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(gtk_widget_get_realized(GTK_WIDGET(sheet->window())));
    // Closing a sheet that is already dismissed must not report a second time.
    gtk_window_close(sheet->window());
    MainLoop::runPending();
    EXPECT_EQ(dismissed, 1);

    // Closed by its owner: no dismissal, and none from a dismissal still on its way.
    auto second = std::make_unique<AttachedSheet>(parent, gtk_label_new("Sheet"), [&] { ++dismissed; });
    second->dismissFunction()();
    second.reset();
    MainLoop::runPending();
    EXPECT_EQ(dismissed, 1);
}

// The presenters of a test share one request, as the windows of an application would. The counter
// tells how often content was built, and the stored functions let a test dismiss a sheet the way
// its content would.
class WindowSheetTest : public ViewTest {
protected:
    using Sheet = WindowSheet<NewLabelRequest>;

    std::unique_ptr<Sheet> presenter(GtkWindow* window)
    {
        return std::make_unique<Sheet>(window, request, [this](const NewLabelRequest& item, std::function<void()> dismiss) {
            ++built;
            dismissals.push_back(std::move(dismiss));
            (void)item;
            return gtk_label_new("New Label");
        });
    }
    // The random ID makes each request differ from the last, so the property sees a change. The
    // window is left unset for a presenter to claim.
    void ask() { request.set(SheetRequest<NewLabelRequest>(NewLabelRequest { Uuid::random(), { Uuid::random() } })); }

    ModelProperty<SheetRequest<NewLabelRequest>> request;
    int built = 0;
    std::vector<std::function<void()>> dismissals;
};

TEST_F(WindowSheetTest, OnlyTheActiveWindowShowsTheSheetAndDismissingClearsTheRequest)
{
    auto active = presenter(makeWindow());
    auto other = presenter(makeWindow());
    active->setInUse(true);
    ask();
    EXPECT_TRUE(active->isShowing());
    EXPECT_FALSE(other->isShowing());
    // Claiming writes the presenter's window into the shared request, which is how the other
    // presenters know that it is taken.
    EXPECT_EQ(request.get().window, active->window());
    EXPECT_EQ(built, 1);

    dismissals.back()();
    MainLoop::runPending();
    EXPECT_FALSE(request.get().item);
    EXPECT_FALSE(active->isShowing());
    // Becoming active looks for a waiting request, so this shows that the dismissal left none
    // behind.
    other->setInUse(true);
    EXPECT_FALSE(other->isShowing());
    EXPECT_EQ(built, 1);
}

TEST_F(WindowSheetTest, ClosingTheSheetWindowClearsTheRequest)
{
    auto active = presenter(makeWindow());
    active->setInUse(true);
    ask();
    ASSERT_TRUE(active->sheetWindow());
    gtk_window_close(active->sheetWindow());
    MainLoop::runPending();
    EXPECT_EQ(request.get(), SheetRequest<NewLabelRequest>());
    EXPECT_FALSE(active->isShowing());
}

TEST_F(WindowSheetTest, RequestMadeWhileNoWindowIsActiveShowsInTheNextActiveOne)
{
    auto first = presenter(makeWindow());
    auto second = presenter(makeWindow());
    ask();
    EXPECT_FALSE(request.get().window);
    EXPECT_FALSE(first->isShowing());
    second->setInUse(true);
    EXPECT_TRUE(second->isShowing());
    // The request already names the second window, so a window that becomes active later does not
    // take it over.
    first->setInUse(true);
    EXPECT_FALSE(first->isShowing());
}

TEST_F(WindowSheetTest, ClosingTheHoldingWindowClearsTheRequestSoALaterOneCanBeTaken)
{
    auto* window = makeWindow();
    gtk_window_present(window);
    auto holder = presenter(window);
    auto other = presenter(makeWindow());
    holder->setInUse(true);
    ask();
    ASSERT_TRUE(holder->isShowing());
    // Destroys the window and not its presenter, which has to notice and clear the request at
    // once, without the loop running.
    gtk_window_destroy(window);
    EXPECT_FALSE(request.get().item);
    EXPECT_FALSE(holder->isShowing());

    other->setInUse(true);
    ask();
    EXPECT_TRUE(other->isShowing());
    // The old presenter goes while another holds the request. It may clear only a request of its
    // own.
    holder.reset();
    EXPECT_TRUE(other->isShowing());
    EXPECT_EQ(request.get().window, other->window());
}

TEST_F(WindowSheetTest, NewRequestReplacesATakenOneAndNoOpsNotifyNoOne)
{
    auto active = presenter(makeWindow());
    active->setInUse(true);
    ask();
    int notified = 0;
    auto subscription = request.observe([&](const auto&) { ++notified; });
    // Losing and regaining activity must not claim the request again, and setting an equal value
    // is no change, so neither notifies.
    active->setInUse(false);
    active->setInUse(true);
    EXPECT_EQ(notified, 0);
    request.set(request.get());
    EXPECT_EQ(notified, 0);

    const auto first = request.get().item->id;
    ask();
    EXPECT_TRUE(active->isShowing());
    EXPECT_NE(request.get().item->id, first);
    EXPECT_EQ(request.get().window, active->window());
    // One build for the first request and one for its replacement: a new request gets new content,
    // not the old sheet.
    EXPECT_EQ(built, 2);
}

TEST_F(WindowSheetTest, PresenterGoneReleasesItsRequest)
{
    auto active = presenter(makeWindow());
    active->setInUse(true);
    ask();
    active.reset();
    EXPECT_EQ(request.get(), SheetRequest<NewLabelRequest>());
}

}
}
