/*
 * Tests the GTK views for the history sheet and the settings pane, with real widgets over a real
 * store. openSheet() joins a model, a view and a restore action, then waits until the list and the
 * first preview are there. The tests press buttons, choose rows and answer dialogs through GTK
 * signals and actions, and check both the widgets and the store or file. Since loading and
 * restoring are asynchronous, they run the main loop until a condition holds before they look at
 * the result.
 */
#include "HistoryViewsFixture.h"

#include <HistoryViews/HistorySettingsPane.h>
#include <HistoryViews/VersionHistorySheetView.h>

#include <adwaita.h>

namespace ostrel::testing {
namespace {

// A preview page whose steps finish at once and show nothing, so the sheet can be tested without a
// real reader.
class NullPage : public VersionPreviewPage {
public:
    Task<void> present(ReaderDocument) override { co_return; }
    Task<void> clearChanges() override { co_return; }
    Task<void> markChanges(std::vector<LineRange>) override { co_return; }
};

std::string textOf(GtkLabel* label)
{
    return gtk_label_get_text(label);
}

std::string labelOf(GtkButton* button)
{
    const char* label = gtk_button_get_label(button);
    // GTK returns null for a button without a label, and a std::string can't be built from that.
    return label ? label : "";
}

int rowCount(GtkListBox* list)
{
    int count = 0;
    // GTK returns null for an index past the last row, which ends the count.
    while (gtk_list_box_get_row_at_index(list, count))
        ++count;
    return count;
}

class ViewTest : public HistoryFixture {
protected:
    explicit ViewTest(bool withStore = true)
        : HistoryFixture(withStore)
    {
        adw_init();
        window = refGObject(GTK_WINDOW(gtk_window_new()));
        gtk_window_present(window.get());
    }
    ~ViewTest() override
    {
        // The view holds a reference to the model, so it goes first. The last pass of the main
        // loop lets GTK finish what the closing left pending.
        sheetView.reset();
        sheet.reset();
        gtk_window_destroy(window.get());
        MainLoop::runPending();
    }

    void openSheet(bool realReader = false)
    {
        sheet = std::make_unique<VersionHistorySheetModel>(access, settings, location, std::nullopt,
            [this](FileVersion version) -> Task<std::optional<std::string>> {
                // A test that sets restoreFailure gets that message back and the file stays
                // untouched. The value is read at each restore, so it can be set after the sheet
                // is open.
                if (restoreFailure)
                    co_return restoreFailure;
                try {
                    co_await operations.restore(std::move(version), location, nullptr);
                } catch (...) {
                    // The exception has to be fetched inside the handler, where it is still the
                    // current one.
                    co_return restoreFailureMessage(std::current_exception());
                }
                co_return std::nullopt;
            },
            nullptr);
        // Left empty for the real reader, in which case the view has to provide its own page.
        VersionHistorySheetView::PageMaker makePage;
        if (!realReader) {
            makePage = [] {
                return std::pair<std::unique_ptr<VersionPreviewPage>, GtkWidget*>(std::make_unique<NullPage>(), gtk_label_new("page"));
            };
        }
        sheetView = std::make_unique<VersionHistorySheetView>(window.get(), *sheet, [this] { ++dismissals; }, std::move(makePage));
        // An empty list never shows a version, so waiting for a preview alone would not end there.
        // The pending events that follow let the widgets catch up.
        ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->loaded() && (sheet->versions().empty() || sheet->shown()); }));
        MainLoop::runPending();
    }

    GObjectPtr<GtkWindow> window;
    VersionOperations operations { access };
    std::unique_ptr<VersionHistorySheetModel> sheet;
    std::unique_ptr<VersionHistorySheetView> sheetView;
    std::optional<std::string> restoreFailure;
    int dismissals = 0;
};

TEST_F(ViewTest, SheetListsVersionsAndRestoresAnOlderOne)
{
    auto oldest = save("one\n");
    save("two\n");
    auto newest = save("three\n");
    store->name(newest.id, "Final");
    openSheet();

    EXPECT_EQ(sheetView->visibleContent(), "versions");
    // One Done only: the action bar's.
    EXPECT_FALSE(gtk_widget_get_visible(sheetView->toolbarDoneButton()));
    EXPECT_EQ(rowCount(sheetView->list()), 3);
    auto* header = gtk_list_box_row_get_header(gtk_list_box_get_row_at_index(sheetView->list(), 0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(textOf(GTK_LABEL(header)), "Today");
    EXPECT_EQ(textOf(sheetView->titleLabel()), "Final");
    // A named version has its time in the detail line, hence the comma before "Saved".
    EXPECT_NE(textOf(sheetView->detailLabel()).find(", Saved"), std::string::npos);
    EXPECT_EQ(labelOf(sheetView->restoreButton()), "This Is the Current Version");
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(sheetView->restoreButton())));
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(sheetView->showChangesSwitch())));

    // Rows run from newest to oldest, so index 2 is the first of the three saves.
    gtk_list_box_select_row(sheetView->list(), gtk_list_box_get_row_at_index(sheetView->list(), 2));
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->shown() && sheet->shown()->version.id == oldest.id; }));
    MainLoop::runPending();
    EXPECT_EQ(labelOf(sheetView->restoreButton()), "Restore This Version");
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(sheetView->restoreButton())));
    // The oldest version has none before it to compare with, so the switch has no use.
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(sheetView->showChangesSwitch())));

    g_signal_emit_by_name(sheetView->restoreButton(), "clicked");
    // The signal handler runs during the emit, so the button is already disabled while the restore
    // is still going on.
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(sheetView->restoreButton())));
    ASSERT_TRUE(MainLoop::runUntil([&] { return !sheet->restoring(); }));
    MainLoop::runPending();
    EXPECT_EQ(readText(file()), "one\n");
    // Three saves and the restore make four rows. The text kept before the write was already the
    // newest version and adds none.
    EXPECT_EQ(rowCount(sheetView->list()), 4);
    EXPECT_EQ(gtk_list_box_row_get_index(gtk_list_box_get_selected_row(sheetView->list())), 0);
    // The reload moves the selection to the new entry, but its preview arrives later, and the
    // button's title depends on the version shown.
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->isShowingNewest(); }));
    EXPECT_EQ(labelOf(sheetView->restoreButton()), "This Is the Current Version");
}

TEST_F(ViewTest, FailedRestoreShowsTheMessageAlert)
{
    auto oldest = save("one\n");
    save("two\n");
    openSheet();
    sheet->select(oldest.id);
    // The older version must be shown before the click, as a restore works on what is shown.
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->restoreEnabled(); }));
    restoreFailure = "This version could not be restored.";
    g_signal_emit_by_name(sheetView->restoreButton(), "clicked");
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheetView->messageDialog() != nullptr; }));
    EXPECT_STREQ(adw_message_dialog_get_heading(sheetView->messageDialog()), "This version could not be restored.");
    adw_message_dialog_response(sheetView->messageDialog(), "ok");
    EXPECT_EQ(sheetView->messageDialog(), nullptr);
    // Answering the dialog also clears the model's message, so the alert doesn't come back at the
    // next change.
    EXPECT_FALSE(sheet->message());
}

TEST_F(ViewTest, NamePromptSavesAndOffersRemoveForNamedVersions)
{
    auto only = save("one\n");
    openSheet();
    gtk_widget_activate_action(GTK_WIDGET(sheetView->window()), "history.name", nullptr);
    ASSERT_NE(sheetView->nameDialog(), nullptr);
    // There is no name yet, so the prompt has nothing to remove; the second prompt below does
    // offer it.
    EXPECT_FALSE(adw_message_dialog_has_response(sheetView->nameDialog(), "remove"));
    auto* entry = adw_message_dialog_get_extra_child(sheetView->nameDialog());
    // The spaces at both ends are there to be trimmed: the name is stored as "Sent to Ana".
    gtk_editable_set_text(GTK_EDITABLE(entry), " Sent to Ana ");
    adw_message_dialog_response(sheetView->nameDialog(), "save");
    ASSERT_TRUE(MainLoop::runUntil([&] { return textOf(sheetView->titleLabel()) == "Sent to Ana"; }));
    EXPECT_EQ(store->version(only.id)->name, "Sent to Ana");

    gtk_widget_activate_action(GTK_WIDGET(sheetView->window()), "history.name", nullptr);
    ASSERT_NE(sheetView->nameDialog(), nullptr);
    EXPECT_TRUE(adw_message_dialog_has_response(sheetView->nameDialog(), "remove"));
    adw_message_dialog_response(sheetView->nameDialog(), "cancel");
    MainLoop::runPending();
    EXPECT_EQ(store->version(only.id)->name, "Sent to Ana");
}

TEST_F(ViewTest, EmptyHistoryAndDone)
{
    openSheet();
    EXPECT_EQ(sheetView->visibleContent(), "empty");
    // With no versions the toolbar has to show its own Done button, which stays hidden while a
    // list is shown.
    EXPECT_TRUE(gtk_widget_get_visible(sheetView->toolbarDoneButton()));
    sheetView->dismiss();
    guint listed = 0;
    // GTK keeps a list of all toplevel windows, so a sheet that was merely hidden would still be
    // found in it.
    EXPECT_FALSE(g_list_store_find(G_LIST_STORE(gtk_window_get_toplevels()), sheetView->window(), &listed))
        << "the dismissed sheet is no window of the toolkit's any more, not even a hidden one";
    MainLoop::runPending();
    EXPECT_EQ(dismissals, 1);
}

TEST_F(ViewTest, TheSheetsOwnReaderShowsTheVersion)
{
    save("# First\n\nline\n");
    save("# First\n\nline changed\n");
    openSheet(/*realReader=*/true);
    // With no page factory given by the test, a page here shows that the view supplied its own
    // reader.
    ASSERT_NE(sheet->page(), nullptr);
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->shown().has_value(); }));
    EXPECT_EQ(sheet->shown()->text, "# First\n\nline changed\n");
}

class NoStoreViewTest : public ViewTest {
protected:
    NoStoreViewTest()
        : ViewTest(false)
    {
    }
};

// Without a store the sheet says that history is unavailable, which is a different state from an
// empty history.
TEST_F(NoStoreViewTest, SheetIsUnavailable)
{
    openSheet();
    EXPECT_EQ(sheetView->visibleContent(), "unavailable");
}

TEST_F(ViewTest, SettingsPaneMeasuresPrunesAndConfirmsClearing)
{
    store->record("kept text", pointer, VersionSource::saved, "Notes.md", "p", clock.date());
    HistorySettingsModel model(recorder, settings);
    HistorySettingsPane pane(model);
    gtk_window_set_child(window.get(), pane.widget());
    EXPECT_EQ(textOf(pane.spaceUsedLabel()), "Working it out…");
    ASSERT_TRUE(MainLoop::runUntil([&] { return model.used().has_value(); }));
    EXPECT_EQ(textOf(pane.spaceUsedLabel()), HistorySettingsModel::byteCountText(*model.used()));
    // With nothing stored the choice is forever, the first row; the row at index 2 is ninetyDays.
    EXPECT_EQ(adw_combo_row_get_selected(pane.keepRow()), 0u);

    adw_combo_row_set_selected(pane.keepRow(), 2);
    EXPECT_EQ(settings.stringValue(historyKeepDefaultsKey, ""), "ninetyDays");

    g_signal_emit_by_name(pane.clearButton(), "clicked");
    ASSERT_NE(pane.confirmation(), nullptr);
    EXPECT_STREQ(adw_message_dialog_get_heading(pane.confirmation()), "Clear all version history?");
    adw_message_dialog_response(pane.confirmation(), "cancel");
    // Cancelling leaves the one version in place, so the wait further down can only end through
    // the second, confirmed request.
    EXPECT_EQ(store->versions(pointer).size(), 1u);

    g_signal_emit_by_name(pane.clearButton(), "clicked");
    adw_message_dialog_response(pane.confirmation(), "clear");
    ASSERT_TRUE(MainLoop::runUntil([&] { return store->versions(pointer).empty(); }));
    // The pane and its model are locals and go at the end of the test, before the fixture destroys
    // the window, so the window has to let go of the widget first.
    gtk_window_set_child(window.get(), nullptr);
}

}
}
