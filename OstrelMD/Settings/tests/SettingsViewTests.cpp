/*
 * Drives the settings, help, about, what's new and acknowledgements windows as real GTK widgets
 * and checks what they show and what they store. The tests build their windows on the fixture's
 * settings, updater and virtual clock, so stored values and timeouts are under test control. Two
 * kinds of time are in play: timeouts follow the virtual clock, which a test advances by hand,
 * while web pages, layout and the clipboard need the real main loop to turn. Controls are found by
 * searching the live widget tree by type, title or text, so rewording a row in a window breaks the
 * test that looks for it.
 */
#include "WidgetSearch.h"

#include <Settings/AboutWindow.h>
#include <Settings/AcknowledgementsWindow.h>
#include <Settings/AppUpdater.h>
#include <Settings/HelpWindow.h>
#include <Settings/SettingsPane.h>
#include <Settings/SettingsSection.h>
#include <Settings/SettingsWindow.h>
#include <Settings/WhatsNewWindow.h>

#include <Resources/ApplicationResources.h>

#include <GitHubKit/GitHubAccount.h>
#include <LibraryBrowser/GitHubSettingsView.h>
#include <PlatformKit/InMemorySecretStore.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>
#include <RenderKit/ReaderController.h>

#include <adwaita.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Iterates the real main loop (web views answer in their own time) until `done` holds.
bool waitFor(const std::function<bool()>& done)
{
    // Monotonic time counts in microseconds, so this allows 30 seconds of real time, whatever the
    // virtual clock says.
    gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!done()) {
        if (g_get_monotonic_time() > deadline)
            return false;
        // FALSE makes the iteration return at once when nothing is pending, so the deadline is
        // still checked if no event ever comes. The one-millisecond sleep keeps the loop from
        // spinning.
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

GtkWidget* rowTitled(GtkWindow* window, const char* title)
{
    // The type check must come first, because the search passes widgets of other kinds for which
    // the cast is invalid. The result is null when no row has exactly this title, which tests also
    // use to show that a row is absent.
    return findWidget(GTK_WIDGET(window), [title](GtkWidget* widget) {
        return ADW_IS_PREFERENCES_ROW(widget) && g_strcmp0(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(widget)), title) == 0;
    });
}

// Members are built in declaration order and destroyed in reverse: the settings need the clock and
// folder, the updater needs the settings, and the context refers to them all. Keep that order when
// adding a member.
struct SettingsViews : ::testing::Test {
    SettingsViews()
    {
        // Runs once per test, since each gets a new fixture; repeated calls to adw_init do
        // nothing.
        adw_init();
        registerApplicationResources();
    }

    TemporaryFolder folder;
    VirtualClock clock;
    Settings settings { clock, folder / "settings.ini" };
    // An updater made from these inputs reports that the build doesn't check for updates, a text
    // that the settings and About tests expect.
    AppUpdater updater { AppUpdater::Inputs { InfoDictionary {}, false, settings, clock, HttpClientOptions {}, folder / "updates" } };
    std::vector<std::string> opened;
    SettingsContext context { nullptr, settings, updater, clock, applicationBundle(),
        [this](std::string_view identifier) { opened.emplace_back(identifier); } };
    int destroyed = 0;
};

TEST_F(SettingsViews, TheSettingsWindowOpensOnTheStoredPaneAndWritesEachChangeAtOnce)
{
    // A stored name that matches no pane must fall back to the general pane.
    settings.setString(settingsPaneKey, "nonsense");
    {
        SettingsWindow window(context, [this] { ++destroyed; });
        EXPECT_EQ(window.pane(), SettingsPane::general);
        window.selectPane(SettingsPane::files);
        // The choice is stored while the window is still open. The second window, made after this
        // one is gone, then starts on it.
        EXPECT_EQ(settings.stringValue(settingsPaneKey, ""), "files");
    }
    SettingsWindow window(context, [this] { ++destroyed; });
    EXPECT_EQ(window.pane(), SettingsPane::files);
    window.present();

    auto* row = rowTitled(window.window(), "Show text files");
    ASSERT_NE(row, nullptr);
    auto* control = findWidget(row, [](GtkWidget* widget) { return GTK_IS_SWITCH(widget); });
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(gtk_switch_get_active(GTK_SWITCH(control)));
    // Setting the switch from code sends the same change notification as a click, and the setting
    // is written before the call returns, with no turn of the main loop.
    gtk_switch_set_active(GTK_SWITCH(control), TRUE);
    EXPECT_TRUE(settings.boolValue("files.watchTextFiles", false));
    // A change made elsewhere shows at once.
    settings.setBool("files.watchTextFiles", false);
    EXPECT_FALSE(gtk_switch_get_active(GTK_SWITCH(control)));

    auto* bodyFont = rowTitled(window.window(), "Body font");
    ASSERT_NE(bodyFont, nullptr);
    // Positions count from zero, so this is the third font. What is stored is its identifier, not
    // its position, but reordering the list would still break this check.
    adw_combo_row_set_selected(ADW_COMBO_ROW(bodyFont), 2);
    EXPECT_EQ(settings.stringValue("appearance.bodyFont", ""), "charter");

    auto* size = rowTitled(window.window(), "Font size");
    auto* scale = findWidget(size, [](GtkWidget* widget) { return GTK_IS_SCALE(widget); });
    ASSERT_NE(scale, nullptr);
    // Sizes are rounded to whole points: 21.6 is stored as 22, where cutting off the fraction
    // would give 21.
    gtk_range_set_value(GTK_RANGE(scale), 21.6);
    EXPECT_EQ(settings.doubleValue("appearance.fontSize", 0), 22);
    // The row also has a title label, so the " pt" ending picks out the one that shows the value.
    auto* label = findWidget(size, [](GtkWidget* widget) {
        return GTK_IS_LABEL(widget) && g_str_has_suffix(gtk_label_get_text(GTK_LABEL(widget)), " pt");
    });
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "22 pt");

    // This build does not update itself: the section says so and offers nothing.
    EXPECT_NE(rowTitled(window.window(), "This build doesn’t check for updates."), nullptr);
    EXPECT_EQ(rowTitled(window.window(), "Check for updates automatically"), nullptr);

    // Two windows were made but the count ends at 1: the first went away through its destructor,
    // which doesn't call back, while closing the GTK window does.
    gtk_window_destroy(window.window());
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(window.window(), nullptr);
}

TEST_F(SettingsViews, HelpFollowsLinksBetweenTopicsAndSendsWebLinksOut)
{
    // An unknown topic id gives the placeholder, yet the sidebar still lists all topics. The count
    // of 26 is that of the shipped topics and changes with them.
    settings.setString(helpTopicKey, "from-another-build");
    HelpWindow help(context, [this] { ++destroyed; });
    std::vector<std::string> external;
    // Replaces the hand-off to the desktop, so that the test records links instead of opening
    // them.
    help.openExternal = [&](const std::string& url) { external.push_back(url); };
    help.present();
    EXPECT_TRUE(help.showsPlaceholder());
    EXPECT_EQ(help.listedIDs().size(), 26u);

    // The window follows the stored value, so writing the setting is enough to change the page.
    settings.setString(helpTopicKey, "getting-started");
    EXPECT_FALSE(help.showsPlaceholder());
    ASSERT_TRUE(help.shownTopic().has_value());
    EXPECT_EQ(help.shownTopic()->id, "getting-started");
    auto& reader = help.readerController();
    // The link to be clicked exists in the page only after a render, so being ready is not enough.
    ASSERT_TRUE(waitFor([&] { return reader.isReady() && reader.lastRenderedSequence() > 0; }));

    // A person clicks the first link of the page, which names another topic.
    std::optional<Outcome<nlohmann::json>> clicked;
    startDetached(reader.runInPage("document.querySelector('a[href$=\".md\"]').click(); return true;"),
        [&](Outcome<nlohmann::json> outcome) { clicked = std::move(outcome); });
    // The script's result and the click's navigation arrive separately, so the wait covers both.
    ASSERT_TRUE(waitFor([&] { return clicked.has_value() && help.shownTopic()->id != "getting-started"; }));
    EXPECT_EQ(settings.stringValue(helpTopicKey, ""), help.shownTopic()->id);

    // The web link goes out once and the ftp link is dropped without a call.
    help.openLink("https://example.org/more");
    help.openLink("ftp://example.org/file");
    EXPECT_EQ(external, (std::vector<std::string> { "https://example.org/more" }));

    help.setQuery("version history");
    EXPECT_LT(help.listedIDs().size(), 26u);
    EXPECT_NE(std::find(help.listedIDs().begin(), help.listedIDs().end(), "version-history"), help.listedIDs().end());
    // A query of blanks alone counts as no query and brings back the full list.
    help.setQuery("   ");
    EXPECT_EQ(help.listedIDs().size(), 26u);
}

TEST_F(SettingsViews, AboutCopiesThreeLinesAndSaysSoForTwoSeconds)
{
    // The window keeps a reference to this dictionary, so it must be declared before the window
    // and outlive it.
    InfoDictionary info { { "OstrelMDVersion", "1.2" }, { "OstrelMDBuild", "345" } };
    AboutWindow about(context, info, [this] { ++destroyed; });
    about.present();
    about.copySupportInfo();
    EXPECT_TRUE(about.copied());
    auto text = about.supportInfo();
    EXPECT_TRUE(text.starts_with("Ostrel MD 1.2 (345)\n"));
    // The leading line break in the expected ending proves that the update status stands on a line
    // of its own.
    EXPECT_TRUE(text.ends_with("\nUpdates: This build doesn’t check for updates."));
    std::optional<std::string> pasted;
    // The clipboard answers through the main loop, and the callback writes its result into the
    // local passed as user data.
    gdk_clipboard_read_text_async(gtk_widget_get_clipboard(GTK_WIDGET(about.window())), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // A failed read becomes an empty string, so the wait ends and the comparison below
            // fails at once instead of timing out.
            char* read = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
            *static_cast<std::optional<std::string>*>(data) = read ? read : "";
            g_free(read);
        },
        &pasted);
    ASSERT_TRUE(waitFor([&] { return pasted.has_value(); }));
    EXPECT_EQ(*pasted, text);
    // Waiting for the clipboard took real time but no virtual time, so the two seconds still count
    // from the copy: at 1999 ms the mark stands, at 2000 ms it is gone.
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(about.copied());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(about.copied());
}

TEST_F(SettingsViews, WhatsNewShowsTheNewestNotesUpToTheRunningVersion)
{
    TemporaryFolder resources;
    resources.write("WhatsNew/1.9.md", "# Nine");
    resources.write("WhatsNew/2.0.md", "# Two");
    FolderBundle bundle(resources.path());
    SettingsContext local { nullptr, settings, updater, clock, bundle, nullptr };
    // Versions compare by number: 1.9 is below 1.10.1 and 2.0 is above it, so the notes of 1.9 are
    // chosen. Compared as text, 1.10.1 would come before 1.9 and find nothing.
    WhatsNewWindow older(local, "1.10.1", [] { });
    ASSERT_TRUE(older.notes().has_value());
    EXPECT_EQ(older.notes()->version, "1.9");
    // Both files are newer than 1.0, so there are no notes to show.
    WhatsNewWindow none(local, "1.0", [] { });
    EXPECT_FALSE(none.notes().has_value());
    // The shipped change log has the running version's notes.
    WhatsNewWindow shipped(context, "0.1.0", [] { });
    ASSERT_TRUE(shipped.notes().has_value());
    EXPECT_NE(shipped.notes()->markdown.find("## New"), std::string::npos);
}

TEST_F(SettingsViews, WhatsNewComesOnScreenWithItsNotesDrawnOrAfterABoundedWait)
{
    TemporaryFolder resources;
    resources.write("WhatsNew/1.0.md", "# One");
    FolderBundle bundle(resources.path());
    SettingsContext local { nullptr, settings, updater, clock, bundle, nullptr };
    auto visible = [](WhatsNewWindow& window) { return gtk_widget_get_visible(GTK_WIDGET(window.window())); };

    WhatsNewWindow drawn(local, "1.0", [] { });
    drawn.present();
    // Presenting doesn't show the window yet; it stays hidden until its page is drawn.
    EXPECT_FALSE(visible(drawn));
    // The reader's first page draws in a new web process: slow under the sanitizers on a busy machine.
    ASSERT_TRUE(MainLoop::runUntil([&] { return visible(drawn); }, 10000000, std::chrono::seconds(90)));
    EXPECT_TRUE(drawn.notesShown());

    // A page that never answers still lets the window come up.
    WhatsNewWindow silent(local, "1.0", [] { });
    silent.present();
    EXPECT_FALSE(visible(silent));
    // The main loop doesn't turn between presenting and this point, so the page has no chance to
    // answer. Three virtual seconds end the wait, and the window appears without its notes.
    clock.advance(std::chrono::seconds(3));
    EXPECT_TRUE(visible(silent));
    EXPECT_FALSE(silent.notesShown());

    // Without notes there is nothing to wait for.
    WhatsNewWindow none(local, "0.1", [] { });
    none.present();
    EXPECT_TRUE(visible(none));
}

TEST_F(SettingsViews, AcknowledgementsShowEveryLicenceTextOfAWork)
{
    AcknowledgementsWindow window(context, [this] { ++destroyed; });
    window.present();
    window.showLibrary(2); // DOMPurify: two texts
    int texts = 0;
    // The predicate counts and then returns false, so the search never stops early and walks the
    // whole tree. Selectable labels stand for licence texts, so making another label selectable
    // would change the count.
    findWidget(GTK_WIDGET(window.window()), [&](GtkWidget* widget) {
        texts += GTK_IS_LABEL(widget) && gtk_label_get_selectable(GTK_LABEL(widget));
        return false;
    });
    EXPECT_EQ(texts, 2);
    window.showLibrary(std::nullopt);
}

TEST_F(SettingsViews, SwitchingPanesGivesTheShownWindowTheSelectedPanesHeight)
{
    SettingsWindow window(context, [this] { ++destroyed; });
    window.present();
    auto height = [&] { return gtk_widget_get_height(GTK_WIDGET(window.window())); };
    auto width = [&] { return gtk_widget_get_width(GTK_WIDGET(window.window())); };
    // The window has no size until the main loop has laid it out, so the width below is read only
    // after this.
    ASSERT_TRUE(MainLoop::runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window.window())) && height() > 0; }));
    const int opened = width();
    for (auto pane : { SettingsPane::appearance, SettingsPane::github, SettingsPane::general }) {
        SCOPED_TRACE(std::string(rawValue(pane)));
        window.selectPane(pane);
        int wanted = settingsWindowHeight(pane, 0) - settingsWindowChromeHeight;
        // The height settles over several turns of the loop. The upper bound catches a window that
        // kept the height of a taller pane: for a wanted 400, heights from 400 to 599 pass.
        EXPECT_TRUE(MainLoop::runUntil([&] { return height() >= wanted && height() < wanted + 200; }))
            << "height " << height() << " for a pane of at least " << wanted;
        EXPECT_EQ(width(), opened);
    }
}

TEST_F(SettingsViews, TheGitHubPaneShowsTheAccountAndFollowsItsLogin)
{
    InMemorySecretStore secrets;
    HttpClient session;
    WorkerPool pool(1);
    // The account uses the session, settings and pool, and the window's hosted section uses the
    // account. Declaring the window last makes it go first.
    GitHubAccount account(GitHubAccount::defaultTokenStore(secrets), ResponseCache(folder / "GitHub"), session, settings, pool);
    // The application hosts the library browser's account rows in the GitHub pane.
    struct AccountSection final : HostedSettingsSection {
        AccountSection(GitHubAccount& account, WorkerPool& pool)
            : view(account, pool)
        {
        }
        GtkWidget* widget() const override { return view.widget(); }
        GitHubSettingsView view;
    };
    // Returning null leaves a slot without a hosted section.
    context.hostedSections = [&](SettingsSlot slot) -> std::unique_ptr<HostedSettingsSection> {
        if (slot != SettingsSlot::gitHubAccount)
            return nullptr;
        return std::make_unique<AccountSection>(account, pool);
    };
    SettingsWindow window(context, [this] { ++destroyed; });
    window.selectPane(SettingsPane::github);
    window.present();
    auto labelled = [&](const char* text) {
        return findWidget(GTK_WIDGET(window.window()), [text](GtkWidget* widget) {
            // Visibility takes the parents into account, so text in a hidden part of the pane
            // doesn't match.
            return gtk_widget_is_visible(widget)
                && ((GTK_IS_BUTTON(widget) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(widget)), text) == 0)
                    || (GTK_IS_LABEL(widget) && g_strcmp0(gtk_label_get_text(GTK_LABEL(widget)), text) == 0));
        });
    };
    EXPECT_NE(labelled("Sign In\u2026"), nullptr);
    // Sets the login directly, with no sign-in or network, and the pane must follow without being
    // reopened.
    account.login().set(std::string("octocat"));
    EXPECT_NE(labelled("Signed in as octocat"), nullptr);
    EXPECT_NE(labelled("Sign Out\u2026"), nullptr);
}

}
