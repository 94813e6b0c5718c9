/*
 * Checks in real widgets how the settings window places sections supplied by other subsystems, and
 * how the launch panels appear, close and report. The fixture builds settings, updater and context
 * over a temporary folder and a virtual clock. The window asks a factory in the context for each
 * slot, while the launch presenter follows an observable state and clears it when a button closes
 * the panel. Main loop work still pending is drained at the end of each test.
 */
#include "WidgetSearch.h"

#include <Settings/AppUpdater.h>
#include <Settings/ResourceBundle.h>
#include <Settings/LaunchPanelPresenter.h>
#include <Settings/SettingsWindow.h>

#include <Resources/ApplicationResources.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <adwaita.h>
#include <gtest/gtest.h>

#include <functional>
#include <chrono>
#include <map>
#include <string>
#include <vector>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// The text must match in full; g_strcmp0 also accepts a label without text.
GtkWidget* labelled(GtkWidget* root, const char* text)
{
    return findWidget(root, [text](GtkWidget* widget) {
        return GTK_IS_LABEL(widget) && g_strcmp0(gtk_label_get_text(GTK_LABEL(widget)), text) == 0;
    });
}

// A button that holds a child widget in place of a label returns null here, which g_strcmp0
// compares without trouble.
GtkWidget* buttonLabelled(GtkWidget* root, const char* text)
{
    return findWidget(root, [text](GtkWidget* widget) {
        return GTK_IS_BUTTON(widget) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(widget)), text) == 0;
    });
}

// A section as another subsystem hands it in: a group of its own, or a bare widget.
class FakeSection final : public HostedSettingsSection {
public:
    // The section is handed over to the window, so the count lives in the test and is shared by
    // reference. It has to outlive each section that refers to it.
    FakeSection(GtkWidget* widget, int& shownCount)
        : m_widget(refGObject(widget))
        , m_shownCount(shownCount)
    {
    }
    GtkWidget* widget() const override { return m_widget.get(); }
    void shown() override { ++m_shownCount; }

private:
    GObjectPtr<GtkWidget> m_widget;
    int& m_shownCount;
};

struct HostedSectionsViews : ::testing::Test {
    // The members below are built before this body runs, so none of them may create a widget; GTK
    // widgets need adw_init first.
    HostedSectionsViews()
    {
        adw_init();
        registerApplicationResources();
    }

    // The order of these members matters: settings uses the clock and the folder, the updater uses
    // settings, and the context refers to all of them. They are destroyed in reverse.
    TemporaryFolder folder;
    VirtualClock clock;
    Settings settings { clock, folder / "settings.ini" };
    AppUpdater updater { AppUpdater::Inputs { InfoDictionary {}, false, settings, clock, HttpClientOptions {}, folder / "updates" } };
    SettingsContext context { nullptr, settings, updater, clock, applicationBundle(), [](std::string_view) { } };
};

}

TEST_F(HostedSectionsViews, TheSettingsWindowPlacesTheSectionsItIsHandedUnderTheirHeadings)
{
    int shown = 0;
    std::vector<SettingsSlot> asked;
    std::map<SettingsSlot, GtkWidget*> made;
    // The factory notes each slot it is asked for and keeps the raw widget pointer, so the checks
    // can find out where that widget ended up.
    context.hostedSections = [&](SettingsSlot slot) -> std::unique_ptr<HostedSettingsSection> {
        asked.push_back(slot);
        GtkWidget* widget = nullptr;
        // The slots cover four cases: a group with its own heading, a group without one, a bare
        // widget, and no section at all.
        switch (slot) {
        case SettingsSlot::focus:
            widget = adw_preferences_group_new();
            adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(widget), "Focus");
            break;
        case SettingsSlot::history:
            widget = adw_preferences_group_new();
            break;
        case SettingsSlot::folderAccess:
            widget = gtk_label_new("the folder list");
            break;
        case SettingsSlot::writingDesk:
        case SettingsSlot::gitHubAccount:
            // Returning here leaves the slot out of the map, so only slots with a widget can be
            // looked up later.
            return nullptr;
        }
        made[slot] = widget;
        return std::make_unique<FakeSection>(widget, shown);
    };
    {
        SettingsWindow window(context, [] { });
        // All five slots are asked for while the window is being built, in this order and once
        // each, before any pane is opened.
        EXPECT_EQ(asked, (std::vector<SettingsSlot> { SettingsSlot::focus, SettingsSlot::writingDesk,
                             SettingsSlot::folderAccess, SettingsSlot::history, SettingsSlot::gitHubAccount }));
        auto* root = GTK_WIDGET(window.window());

        // A group that brings its heading keeps it; one without gets the slot's.
        EXPECT_TRUE(gtk_widget_is_ancestor(made[SettingsSlot::focus], root));
        EXPECT_STREQ(adw_preferences_group_get_title(ADW_PREFERENCES_GROUP(made[SettingsSlot::focus])), "Focus");
        EXPECT_STREQ(adw_preferences_group_get_title(ADW_PREFERENCES_GROUP(made[SettingsSlot::history])), "History");
        EXPECT_NE(labelled(made[SettingsSlot::history], "Past 1 GB, the oldest versions thin to one a day, then one a week. "
                                                        "Named versions, and each file's newest, always stay."),
            nullptr);

        // A bare widget goes into a group of the slot's heading and note.
        auto* group = gtk_widget_get_ancestor(made[SettingsSlot::folderAccess], ADW_TYPE_PREFERENCES_GROUP);
        // The checks below read the group's title, so the test stops here if the label was not
        // wrapped in a group.
        ASSERT_NE(group, nullptr);
        EXPECT_STREQ(adw_preferences_group_get_title(ADW_PREFERENCES_GROUP(group)), "Folder Access");
        EXPECT_NE(labelled(group, "Files in these folders open without asking. A folder with files in your library stays."), nullptr);

        // An empty slot still shows its heading and note.
        EXPECT_NE(labelled(root, "Signing out removes the token and the saved copies of GitHub files."), nullptr);

        // Each time the window comes forward the sections read again.
        window.present();
        window.present();
        // Three slots returned a section and the window was presented twice, which makes 3 x 2 =
        // 6; building the window adds nothing to the count.
        EXPECT_EQ(shown, 6);
        // The GTK window is destroyed while the object that made it and the counter still exist.
        gtk_window_destroy(window.window());
    }
    // Runs whatever the destroyed window left queued, so that it does not reach into the next
    // test.
    MainLoop::runPending();
}

TEST_F(HostedSectionsViews, TheLaunchPanelsCloseThroughTheirButtonsAndReportTheChoice)
{
    // The test plays the part of the state's owner: setting a value presents or clears a panel,
    // and the presenter writes back when a button closes it.
    Observable<LaunchSheetsState> state;
    std::vector<std::string> events;
    auto presenter = std::make_unique<LaunchPanelPresenter>(context, "0.1.0", state,
        LaunchPanelPresenter::Actions {
            [&](WelcomeChoice choice) {
                events.push_back(choice == WelcomeChoice::openFile ? "openFile"
                        : choice == WelcomeChoice::addFolder      ? "addFolder"
                                                                  : "start");
            },
            [&] {
                // The closed callback can rely on this order: showing is already empty, while
                // shown still tells which panel it was.
                EXPECT_FALSE(state.get().showing) << "the panel is off the screen before closed is called";
                events.push_back("closed " + std::string(rawValue(*state.get().shown)));
            },
        });
    // An overlay without a window is enough, as the test reads widget properties and emits signals
    // itself.
    auto overlay = refGObject(gtk_overlay_new());
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay.get()), presenter->widget());
    EXPECT_FALSE(gtk_widget_get_visible(presenter->widget())) << "nothing shows while no panel is presented";

    struct Case {
        const char* button;
        const char* event;
    };
    for (const auto& testCase : { Case { "Open a File…", "openFile" }, Case { "Add a Folder…", "addFolder" },
             Case { "Continue", "start" } }) {
        SCOPED_TRACE(testCase.button);
        events.clear();
        // The first value is the panel on screen and the second the one last shown; presenting
        // sets both.
        state.set(LaunchSheetsState { LaunchSheet::welcome, LaunchSheet::welcome });
        ASSERT_NE(presenter->panel(), nullptr);
        EXPECT_TRUE(gtk_widget_get_visible(presenter->widget()));
        EXPECT_NE(labelled(presenter->panel(), "The organised markdown app for Linux."), nullptr);
        // The button is looked up anew in each round, because closing a panel removes it along
        // with its widgets.
        auto* button = buttonLabelled(presenter->panel(), testCase.button);
        ASSERT_NE(button, nullptr);
        g_signal_emit_by_name(button, "clicked");
        // The choice is reported first and the closing second, each exactly once.
        EXPECT_EQ(events, (std::vector<std::string> { testCase.event, "closed welcome" }));
        // Closing clears only the first value, so the state still remembers that the welcome was
        // shown.
        EXPECT_EQ(state.get(), (LaunchSheetsState { std::nullopt, LaunchSheet::welcome }));
        EXPECT_EQ(presenter->panel(), nullptr);
        EXPECT_FALSE(gtk_widget_get_visible(presenter->widget()));
    }

    // The release notes close without a choice.
    events.clear();
    state.set(LaunchSheetsState { LaunchSheet::whatsNew, LaunchSheet::whatsNew });
    ASSERT_NE(presenter->panel(), nullptr);
    // The version in the heading is the one given to the presenter's constructor.
    EXPECT_NE(labelled(presenter->panel(), "What's New in 0.1.0"), nullptr);
    auto* done = buttonLabelled(presenter->panel(), "Continue");
    ASSERT_NE(done, nullptr);
    EXPECT_STREQ(gtk_widget_get_name(done), "whatsNew.continue");
    g_signal_emit_by_name(done, "clicked");
    // The same "Continue" label reports "start" on the welcome panel, but here only the closing is
    // reported.
    EXPECT_EQ(events, (std::vector<std::string> { "closed whatsNew" }));

    // A panel cleared from outside (a file opened) goes without a report.
    events.clear();
    state.set(LaunchSheetsState { LaunchSheet::welcome, LaunchSheet::welcome });
    // An empty state removes the panel directly, without passing through a button, so neither
    // callback runs.
    state.set(LaunchSheetsState {});
    EXPECT_EQ(presenter->panel(), nullptr);
    EXPECT_TRUE(events.empty());

    // The presenter has to take its own layer out of the overlay, since the overlay lives on after
    // it.
    presenter.reset();
    EXPECT_EQ(gtk_widget_get_first_child(overlay.get()), nullptr) << "the layer leaves the window with the presenter";
    MainLoop::runPending();
}

TEST_F(HostedSectionsViews, TheReleaseNotesPanelAppearsWithItsNotesDrawnOrAfterABoundedWait)
{
    Observable<LaunchSheetsState> state;
    LaunchPanelPresenter presenter(context, "0.1.0", state, LaunchPanelPresenter::Actions { [](WelcomeChoice) { }, [] { } });
    auto overlay = refGObject(gtk_overlay_new());
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay.get()), presenter.widget());
    // No panel counts as not opaque, so the check can be made at any moment.
    auto opaque = [&] { return presenter.panel() && gtk_widget_get_opacity(presenter.panel()) == 1; };

    // The panel exists at once but stays transparent until its notes are drawn, so the reader
    // never shows up empty.
    state.set(LaunchSheetsState { LaunchSheet::whatsNew, LaunchSheet::whatsNew });
    EXPECT_FALSE(opaque()) << "the heading over an empty reader stays out of sight";
    // The reader's first page draws in a new web process: slow under the sanitizers on a busy machine.
    EXPECT_TRUE(MainLoop::runUntil(opaque, 10000000, std::chrono::seconds(90)));

    // A page that never answers: the panel comes up as it is.
    state.set(LaunchSheetsState {});
    state.set(LaunchSheetsState { LaunchSheet::whatsNew, LaunchSheet::whatsNew });
    // The test does not run the main loop between presenting the panel and moving the clock, so
    // the page gets no turn there to report that it is drawn.
    EXPECT_FALSE(opaque());
    // The wait is measured on the virtual clock: three seconds pass at once and the panel becomes
    // opaque whether or not its notes are ready.
    clock.advance(std::chrono::seconds(3));
    EXPECT_TRUE(opaque());

    // The welcome panel has no notes to wait for.
    state.set(LaunchSheetsState { LaunchSheet::welcome, LaunchSheet::welcome });
    // Checked straight after the state is set, with no loop run and no clock step between them.
    EXPECT_TRUE(opaque());
    state.set(LaunchSheetsState {});
    MainLoop::runPending();
}
