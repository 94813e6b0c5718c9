/*
 * Drives the label, icon, folder and grant views through real GTK widgets and checks both what
 * they show and what they write to the model and the store. The fixture adds a presented window to
 * the model fixture of the support header, so a display is needed. Tests act by emitting the
 * widgets' own signals, then read back widget state, often by walking the widget tree for symbol
 * names or label texts. Where a result may come later, a test spins the main loop until a
 * condition holds or a time limit passes, and the checks after it report a result that never came.
 */
#include "LabelTestSupport.h"

#include <Projects/AddFolderSheet.h>
#include <Projects/FolderGrantsPane.h>
#include <Projects/IconSymbols.h>
#include <Projects/IconPickerSheet.h>
#include <Projects/LabelChipsView.h>
#include <Projects/LabelsSectionView.h>
#include <Projects/NewLabelSheet.h>
#include <Projects/SymbolImage.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/MainLoop.h>

#include <gtk/gtk.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Emits the signal directly, so no pointer, layout or focus is needed. It also reaches the
// handlers of an insensitive button, which is why tests check sensitivity separately. The
// assertion returns from this helper only; the calling test goes on after a null button.
void click(GtkWidget* button)
{
    ASSERT_NE(button, nullptr);
    g_signal_emit_by_name(button, "clicked");
}

// The names of the symbol images below a widget, in order.
void collectSymbols(GtkWidget* widget, std::vector<std::string>& names)
{
    // The toolkit's own images keep their type name.
    if (GTK_IS_IMAGE(widget) && std::string(gtk_widget_get_name(widget)) != "GtkImage")
        names.emplace_back(gtk_widget_get_name(widget));
    // This walk also meets the children that composite widgets make for themselves, so symbols
    // nested inside rows and buttons are found.
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collectSymbols(child, names);
}

// The order is depth first, a widget before its children and siblings from first to last, so
// callers can compare the whole vector.
std::vector<std::string> symbolsIn(GtkWidget* widget)
{
    std::vector<std::string> names;
    collectSymbols(widget, names);
    return names;
}

// Counts labels whose whole text matches, so "1" does not match "+1". Only the label's own visible
// flag is read: a label left visible inside a hidden parent still counts.
int countLabelsWithText(GtkWidget* widget, const std::string& text)
{
    int count = GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget)) && gtk_widget_get_visible(widget) ? 1 : 0;
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        count += countLabelsWithText(child, text);
    return count;
}

}

// The base class is built first, so the model's start-up pass is over before the window appears,
// and the window is gone before the model is destroyed.
class LabelViewTest : public LabelModelTest {
protected:
    LabelViewTest()
    {
        // Runs again for each test in the process; GTK lets calls after the first return without
        // effect.
        gtk_init();
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_present(window);
    }
    ~LabelViewTest() override
    {
        // GTK holds the reference to a toplevel window, so it has to be destroyed explicitly.
        // Running the loop here lets callbacks still queued finish while the model and store in
        // the base class exist.
        gtk_window_destroy(window);
        MainLoop::runPending();
    }
    GtkWindow* window = nullptr;
};

TEST_F(LabelViewTest, AddFolderSheetWatchesInANewProjectOrCancels)
{
    files.write("Research/a.md", "# A\n");
    AddFolderSheet sheet(model, &undo);
    std::vector<std::optional<Uuid>> results;
    sheet.present(window, AddFolderRequest { Uuid::random(), files.path() / "Research", std::nullopt, std::nullopt },
        [&](std::optional<Uuid> result) { results.push_back(result); });
    ASSERT_TRUE(sheet.isShowing());
    EXPECT_STREQ(gtk_window_get_title(sheet.window()), "Add \u201CResearch\u201D");
    // With no projects yet, the entry for a new project is the only one and sits at index 0.
    // Adding with it selected is what creates the project counted below.
    EXPECT_EQ(gtk_drop_down_get_selected(GTK_DROP_DOWN(sheet.projectPicker())), 0u);
    EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(sheet.modeButton(FolderAddMode::watch))));

    click(sheet.addButton());
    MainLoop::runUntil([&] { return !results.empty(); }, 1000000, std::chrono::seconds(30));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]);
    EXPECT_FALSE(sheet.isShowing());
    ASSERT_EQ(model.projects.get().size(), 1u);
    auto nodes = store->children(std::nullopt, model.projects.get()[0].id);
    ASSERT_EQ(nodes.size(), 1u);
    // When watching, the sheet reports the id of the node it added, here the watched folder at the
    // top level of the new project.
    EXPECT_EQ(nodes[0].id, *results[0]);
    EXPECT_EQ(nodes[0].kind, TreeNode::Kind::watchedFolder);

    int finished = 0;
    sheet.present(window, AddFolderRequest { Uuid::random(), files.path() / "Research", std::nullopt, std::nullopt },
        [&] { ++finished; });
    // The existing project is offered first, the new one last.
    EXPECT_EQ(gtk_drop_down_get_selected(GTK_DROP_DOWN(sheet.projectPicker())), 1u);
    // Cancel reports back before the click returns, so no loop is run, and it creates no second
    // project although the new-project entry was selected.
    click(sheet.cancelButton());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(model.projects.get().size(), 1u);
}

TEST_F(LabelViewTest, AddFolderSheetTakesFilesInAtItsPlace)
{
    files.write("Notes/a.md", "# A\n");
    files.write("Notes/deep/b.md", "# B\n");
    auto research = project("Research", {});
    auto group = store->addNode(TreeNode::Kind::group, std::string("Inbox"), std::nullopt, research, std::nullopt, std::nullopt);
    // The group was added straight to the store, after the helper's own reload, so the model has
    // to read its projects again to know of it.
    model.reloadProjects();
    AddFolderSheet sheet(model, &undo);
    // The outer optional tells "not called yet" from "called without an id", which a single
    // optional would merge.
    std::optional<std::optional<Uuid>> result;
    sheet.present(window, AddFolderRequest { Uuid::random(), files.path() / "Notes", AddFolderRequest::Place { research, group }, std::nullopt },
        [&](std::optional<Uuid> value) { result = value; });
    // A request that names its place leaves nothing to choose: there is no picker, and a label
    // shows the path instead.
    EXPECT_EQ(sheet.projectPicker(), nullptr);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(sheet.placeLabel())), "Research \u203A Inbox");
    gtk_check_button_set_active(GTK_CHECK_BUTTON(sheet.modeButton(FolderAddMode::files)), TRUE);
    click(sheet.addButton());
    MainLoop::runUntil([&] { return result.has_value(); }, 1000000, std::chrono::seconds(30));
    ASSERT_TRUE(result);
    // Taking files in reports the group they went into, unlike watching, which reports the new
    // node.
    EXPECT_EQ(*result, group);
    EXPECT_EQ(store->children(group, research).size(), 2u);
}

TEST_F(LabelViewTest, IconPickerShowsAutomaticSearchesAndWritesOnDone)
{
    model.createProject("Recipes", nullptr);
    int finished = 0;
    auto sheet = std::make_unique<IconPickerSheet>(window, model, IconTarget(model.projects.get()[0]), &undo, [&] { ++finished; });
    // The project has no stored icon, so the preview shows the one derived from the name
    // "Recipes". The cell keyed by nullopt stands for that automatic choice.
    EXPECT_STREQ(gtk_widget_get_name(sheet->preview()), "fork.knife");
    ASSERT_NE(sheet->cell(std::nullopt), nullptr);
    EXPECT_TRUE(gtk_widget_has_css_class(sheet->cell(std::nullopt), "selected"));
    EXPECT_EQ(countLabelsWithText(GTK_WIDGET(sheet->window()), "From the name"), 1);

    gtk_editable_set_text(GTK_EDITABLE(sheet->searchEntry()), "pie");
    // A search entry delays this signal after typing; emitting it by hand applies the filter at
    // once, without waiting for the timer.
    g_signal_emit_by_name(sheet->searchEntry(), "search-changed");
    EXPECT_EQ(sheet->cell(std::nullopt), nullptr);
    EXPECT_NE(sheet->cell(std::string("chart.pie")), nullptr);
    // Matching is not bound to word starts: "pie" is found inside "puzzlepiece". The automatic
    // cell is left out while a search is active.
    EXPECT_NE(sheet->cell(std::string("puzzlepiece.fill")), nullptr);
    EXPECT_EQ(sheet->cell(std::string("leaf")), nullptr);

    gtk_editable_set_text(GTK_EDITABLE(sheet->searchEntry()), "zzz");
    g_signal_emit_by_name(sheet->searchEntry(), "search-changed");
    EXPECT_EQ(countLabelsWithText(GTK_WIDGET(sheet->window()), "No icons match"), 1);

    gtk_editable_set_text(GTK_EDITABLE(sheet->searchEntry()), "");
    g_signal_emit_by_name(sheet->searchEntry(), "search-changed");
    auto* leaf = sheet->cell(std::string("leaf"));
    ASSERT_NE(leaf, nullptr);
    EXPECT_STREQ(gtk_widget_get_tooltip_text(sheet->cell(std::string("doc.text"))), "document, doc, docs, file");
    click(leaf);
    // The pointer fetched before the click is still the cell on show, so a click restyles the
    // existing cells.
    EXPECT_TRUE(gtk_widget_has_css_class(leaf, "selected"));
    EXPECT_FALSE(gtk_widget_has_css_class(sheet->cell(std::nullopt), "selected"));
    EXPECT_STREQ(gtk_widget_get_name(sheet->preview()), "leaf");
    // Nothing is written before Done.
    EXPECT_EQ(model.projects.get()[0].icon, std::nullopt);

    click(sheet->doneButton());
    MainLoop::runUntil([&] { return finished == 1; }, 100000, std::chrono::seconds(10));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(model.projects.get()[0].icon, "leaf");
    endEvent();
    EXPECT_EQ(undo.undoActionName(), "Change Icon");

    // Cancel after clicks leaves the stored icon alone.
    int cancelled = 0;
    auto again = std::make_unique<IconPickerSheet>(window, model, IconTarget(model.projects.get()[0]), &undo, [&] { ++cancelled; });
    // The second picker is built from the project as now stored, so it opens with "leaf" selected
    // and not the automatic cell.
    EXPECT_TRUE(gtk_widget_has_css_class(again->cell(std::string("leaf")), "selected"));
    click(again->cell(std::string("star")));
    click(again->cancelButton());
    MainLoop::runUntil([&] { return cancelled == 1; }, 100000, std::chrono::seconds(10));
    EXPECT_EQ(model.projects.get()[0].icon, "leaf");
}

TEST_F(LabelViewTest, NewLabelSheetChecksTheNameAndCreates)
{
    label("work");
    auto pointer = document("a.md");
    int dismissed = 0;
    auto* content = NewLabelSheet::build(model, NewLabelRequest { Uuid::random(), { pointer } }, &undo, [&] { ++dismissed; });
    // The built widget starts with a floating reference. Sinking it makes the test the owner until
    // the unref at the end, and the sheet found through the widget's data is used only before
    // then.
    g_object_ref_sink(content);
    auto* sheet = static_cast<NewLabelSheet*>(g_object_get_data(G_OBJECT(content), "ostrel-new-label-sheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(sheet->createButton()));
    EXPECT_FALSE(gtk_widget_get_visible(sheet->takenMessage()));
    EXPECT_TRUE(gtk_widget_has_css_class(sheet->swatch(TintChoice::blue), "ostrel-swatch-chosen"));

    // "Work" collides with the existing "work", so the comparison ignores case. Setting the text
    // notifies the sheet at once, so no loop is run.
    gtk_editable_set_text(GTK_EDITABLE(sheet->nameEntry()), "Work");
    EXPECT_TRUE(gtk_widget_get_visible(sheet->takenMessage()));
    EXPECT_FALSE(gtk_widget_get_sensitive(sheet->createButton()));
    // Enter in the entry is a second way to create, and it has to refuse a taken name just as the
    // disabled button does.
    g_signal_emit_by_name(sheet->nameEntry(), "activate");
    EXPECT_EQ(dismissed, 0);

    // Surrounding spaces are trimmed before storing: "  Reading " becomes "Reading".
    gtk_editable_set_text(GTK_EDITABLE(sheet->nameEntry()), "  Reading ");
    EXPECT_TRUE(gtk_widget_get_sensitive(sheet->createButton()));
    click(sheet->swatch(TintChoice::green));
    EXPECT_TRUE(gtk_widget_has_css_class(sheet->swatch(TintChoice::green), "ostrel-swatch-chosen"));
    EXPECT_FALSE(gtk_widget_has_css_class(sheet->swatch(TintChoice::blue), "ostrel-swatch-chosen"));
    click(sheet->createButton());
    EXPECT_EQ(dismissed, 1);
    ASSERT_EQ(model.labels.get().size(), 2u);
    EXPECT_EQ(model.labels.get()[1].name, "Reading");
    EXPECT_EQ(model.labels.get()[1].tint, "green");
    // The document named in the request gets the new label as part of creating it.
    EXPECT_EQ(labels().labelState(model.labels.get()[1].id, { pointer }), AppModel::LabelState::all);
    g_object_unref(content);
}

TEST_F(LabelViewTest, LabelsSectionListsLabelsAndSelectsTheirScope)
{
    Observable<std::optional<Uuid>> selection { std::nullopt };
    // The view and the test share this selection, and it works both ways: activating a row writes
    // the label's id, and setting it to nullopt clears the selected row.
    LabelsSectionView view(window, model, selection);
    gtk_window_set_child(window, view.widget());
    EXPECT_EQ(countLabelsWithText(view.widget(), "No labels"), 1);

    auto work = label("Work");
    auto a = document("a.md");
    project("P", { a });
    labels().addLabel(work, { a }, nullptr);
    EXPECT_EQ(countLabelsWithText(view.widget(), "No labels"), 0);
    EXPECT_EQ(countLabelsWithText(view.widget(), "Work"), 1);
    EXPECT_EQ(countLabelsWithText(view.widget(), "1"), 1);
    // No icon was named when the label was made, so the briefcase follows from the name "Work".
    EXPECT_EQ(symbolsIn(view.widget()), std::vector<std::string> { "briefcase" });

    auto* row = gtk_list_box_get_row_at_index(view.list(), 0);
    g_signal_emit_by_name(view.list(), "row-activated", row);
    EXPECT_EQ(selection.get(), work);
    EXPECT_EQ(gtk_list_box_get_selected_row(view.list()), row);
    selection.set(std::nullopt);
    EXPECT_EQ(gtk_list_box_get_selected_row(view.list()), nullptr);
}

// Given a hook for the window's first frame, the rows come without counts and are counted
// once the hook runs; a view gone by then is left alone.
TEST_F(LabelViewTest, LabelsSectionCountsOnceTheWindowIsDrawn)
{
    auto work = label("Work");
    auto a = document("a.md");
    project("P", { a });
    labels().addLabel(work, { a }, nullptr);

    Observable<std::optional<Uuid>> selection { std::nullopt };
    std::function<void()> counting;
    // The hook only stores the callback, so the test decides when counting starts.
    LabelsSectionView view(window, model, selection, {}, nullptr, [&](std::function<void()> count) { counting = std::move(count); });
    gtk_window_set_child(window, view.widget());
    EXPECT_EQ(countLabelsWithText(view.widget(), "Work"), 1);
    EXPECT_EQ(countLabelsWithText(view.widget(), "1"), 0);
    ASSERT_TRUE(counting);
    MainLoop::runPending();
    // Running the loop alone must not produce counts; only the stored callback may start them.
    EXPECT_EQ(countLabelsWithText(view.widget(), "1"), 0);

    counting();
    ASSERT_TRUE(MainLoop::runUntil([&] { return countLabelsWithText(view.widget(), "1") == 1; }));
    // Later changes count at once.
    auto b = document("b.md");
    project("Q", { b });
    labels().addLabel(work, { b }, nullptr);
    // No loop is run between the change and this check: after the first count, the step from 1 to
    // 2 shows at once.
    EXPECT_EQ(countLabelsWithText(view.widget(), "2"), 1);

    std::function<void()> late;
    {
        LabelsSectionView gone(window, model, selection, {}, nullptr, [&](std::function<void()> count) { late = std::move(count); });
    }
    // The view was destroyed at the end of the block, but the callback it handed out lives on.
    // Calling it must not touch the dead view, and the loop then runs whatever the call may have
    // queued.
    late();
    MainLoop::runPending();
}

TEST_F(LabelViewTest, ChipsLimitTheirCountAndInfoRowRemovesLibraryLabels)
{
    std::vector<ShownLabel> five;
    for (const char* name : { "A", "B", "C", "D", "E" })
        five.push_back({ name, "red", false, Uuid::random() });
    auto* chips = g_object_ref_sink(labelChips(five, 2));
    // Five labels with a limit of 2 show A and B, and the other three become "+3".
    EXPECT_EQ(countLabelsWithText(chips, "+3"), 1);
    EXPECT_EQ(countLabelsWithText(chips, "C"), 0);
    g_object_unref(chips);
    auto* empty = g_object_ref_sink(labelChips({}, 3));
    EXPECT_FALSE(gtk_widget_get_visible(empty));
    g_object_unref(empty);
    five.pop_back();
    auto* dots = g_object_ref_sink(labelDots(five));
    // Four labels give "+1", so three dots are drawn; the tooltip still names all four.
    EXPECT_EQ(countLabelsWithText(dots, "+1"), 1);
    EXPECT_STREQ(gtk_widget_get_tooltip_text(dots), "A, B, C, D");
    g_object_unref(dots);

    auto work = label("Work");
    label("Urgent");
    auto pointer = document("a.md");
    InfoLabelsRow row(model, pointer, &undo);
    EXPECT_EQ(countLabelsWithText(row.widget(), "No labels"), 1);
    labels().addLabel(work, { pointer }, nullptr);
    model.fileTags.set({ { pointer, { "urgent" } } });
    EXPECT_EQ(countLabelsWithText(row.widget(), "From the file"), 1);
    // Two labels are shown but only one remove symbol: "Work" comes from the library and can be
    // removed here, while "urgent" comes from the file and cannot.
    EXPECT_EQ(symbolsIn(row.widget()), std::vector<std::string> { "xmark.circle.fill" });
}

TEST_F(LabelViewTest, FolderGrantsPaneAddsAndRemovesGrants)
{
    files.write("Granted/a.md", "# A\n");
    FolderGrantsPane pane(model, [&](GtkWidget*, std::function<void(std::optional<std::filesystem::path>)> chosen) {
        chosen(files.path() / "Granted");
    });
    auto before = pane.list().grants().size();
    EXPECT_FALSE(gtk_widget_get_sensitive(pane.removeButton()));
    click(pane.addButton());
    ASSERT_EQ(pane.list().grants().size(), before + 1);
    // The difference is 1 whatever the starting count, so exactly one row, the new one, may carry
    // this text.
    EXPECT_EQ(countLabelsWithText(pane.widget(), "Not used by any file"), static_cast<int>(before + 1) - static_cast<int>(before));
    // Rows and grants share one order, so the index of the matching path selects its row. The
    // position of the new grant is not assumed.
    for (int index = 0; index < static_cast<int>(pane.list().grants().size()); ++index) {
        if (pane.list().grants()[static_cast<std::size_t>(index)].path == (files.path() / "Granted").string())
            gtk_list_box_select_row(pane.rows(), gtk_list_box_get_row_at_index(pane.rows(), index));
    }
    EXPECT_TRUE(gtk_widget_get_sensitive(pane.removeButton()));
    click(pane.removeButton());
    EXPECT_EQ(pane.list().grants().size(), before);
    // Remove is sensitive only with a row selected, and removing the grant leaves none selected.
    EXPECT_FALSE(gtk_widget_get_sensitive(pane.removeButton()));
}

TEST_F(LabelViewTest, EverySymbolImageIsInTheIconTheme)
{
    // The symbols have to be installed before the theme is asked for them.
    installSymbolsAndTints();
    auto* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    for (const auto& mapping : IconSymbols::mappings()) {
        // Names the symbol in a failure message, since the checks below are the same for each
        // mapping.
        SCOPED_TRACE(std::string(mapping.symbol));
        EXPECT_TRUE(gtk_icon_theme_has_icon(theme, IconSymbols::iconName(mapping.symbol).c_str()));
        EXPECT_TRUE(g_resources_get_info(IconSymbols::resourcePath(mapping.symbol).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE,
            nullptr, nullptr, nullptr));
    }
    // The icon set's licence ships with it, for the acknowledgements.
    EXPECT_TRUE(g_resources_get_info("/org/ostrelmd/OstrelMD/Licenses/bootstrap-icons.txt", G_RESOURCE_LOOKUP_FLAGS_NONE,
        nullptr, nullptr, nullptr));
}

TEST_F(LabelViewTest, NewLabelRequestsShowOnTheActiveWindowOnly)
{
    auto* other = GTK_WINDOW(gtk_window_new());
    gtk_window_present(other);
    // Generous for a busy machine, short of the hang guard for a display that gives no focus.
    MainLoop::runUntil([&] { return gtk_window_is_active(other) || gtk_window_is_active(window); }, 100000, std::chrono::seconds(20));
    if (!gtk_window_is_active(other) && !gtk_window_is_active(window)) {
        // The fixture destroys only its own window, so the second one has to go before the test is
        // skipped.
        gtk_window_destroy(other);
        GTEST_SKIP() << "the display gives no window the focus";
    }
    NewLabelPrompt first(window, model, &undo);
    NewLabelPrompt second(other, model, &undo);
    auto pointer = document("a.md");
    // The sheet takes the focus once shown: note which window had it.
    bool firstActive = gtk_window_is_active(window);
    // Both prompts watch this one request, and only the prompt on the active window may take it
    // up.
    model.newLabel.set(SheetRequest<NewLabelRequest>(NewLabelRequest { Uuid::random(), { pointer } }));
    MainLoop::runPending();
    EXPECT_EQ(first.isShowing(), firstActive);
    EXPECT_EQ(second.isShowing(), !firstActive);
    EXPECT_NE(first.isShowing(), second.isShowing());
    // Both prompts are still in scope, so the second one outlives its window.
    gtk_window_destroy(other);
    MainLoop::runPending();
}

// Signals that carry arguments of their own reach the views' handlers with those arguments
// before the handler's data: a secondary click on a label's row (its press count and point) and
// a choice in the Add Folder sheet's project picker (the changed property).
TEST_F(LabelViewTest, HandlersOfSignalsWithArgumentsActOnTheirOwnData)
{
    Observable<std::optional<Uuid>> selection { std::nullopt };
    LabelsSectionView view(window, model, selection);
    gtk_window_set_child(window, view.widget());
    label("Work");
    auto* row = GTK_WIDGET(gtk_list_box_get_row_at_index(view.list(), 0));
    GtkGestureClick* gesture = nullptr;
    auto controllers = GObjectPtr<GListModel>::adopt(gtk_widget_observe_controllers(row));
    for (guint index = 0; index < g_list_model_get_n_items(controllers.get()); ++index) {
        // Both the list and its items come with a reference the caller owns; adopting them
        // releases it. The plain gesture pointer stays valid because the row keeps its
        // controllers.
        auto controller = GObjectPtr<GObject>::adopt(G_OBJECT(g_list_model_get_item(controllers.get(), index)));
        if (GTK_IS_GESTURE_CLICK(controller.get()))
            gesture = GTK_GESTURE_CLICK(controller.get());
    }
    ASSERT_NE(gesture, nullptr);
    // These arguments pass through a variadic call, so their types must match the signal exactly:
    // an int press count and two doubles. Writing 4 for 4.0 would be read wrongly.
    g_signal_emit_by_name(gesture, "pressed", 1, 4.0, 4.0);
    GtkWidget* popover = nullptr;
    for (auto* child = gtk_widget_get_first_child(row); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER_MENU(child))
            popover = child;
    }
    ASSERT_NE(popover, nullptr);
    gtk_popover_popdown(GTK_POPOVER(popover));
    MainLoop::runPending();

    model.createProject("Essays", nullptr);
    files.write("Research/a.md", "# A\n");
    AddFolderSheet sheet(model, &undo);
    std::vector<std::optional<Uuid>> results;
    sheet.present(window, AddFolderRequest { Uuid::random(), files.path() / "Research", std::nullopt, std::nullopt },
        [&](std::optional<Uuid> result) { results.push_back(result); });
    // With one project the picker starts on the new-project entry at index 1, so choosing 0 is a
    // real change and the property's notification fires.
    gtk_drop_down_set_selected(GTK_DROP_DOWN(sheet.projectPicker()), 0);
    click(sheet.addButton());
    MainLoop::runUntil([&] { return !results.empty(); }, 1000000, std::chrono::seconds(30));
    // Still one project: the folder went into "Essays", which shows that the choice reached the
    // sheet. Had it been lost, a second project would have been created.
    ASSERT_EQ(model.projects.get().size(), 1u);
    EXPECT_EQ(store->children(std::nullopt, model.projects.get()[0].id).size(), 1u);
}
