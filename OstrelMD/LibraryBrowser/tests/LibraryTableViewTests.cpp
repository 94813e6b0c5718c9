/*
 * Exercises the library table in a presented window over three documents kept by the fixture. The
 * view pulls the documents through a callback and the pipeline sorts and narrows them, so a test
 * changes the vector, calls refresh and looks at the outcome. Order is read from the view itself
 * and can be checked at once; labels, sizes and pictures depend on the main loop and are waited
 * for with runUntil. Several tests walk the widget tree to find the labels that are on screen, and
 * call key handlers or the row toggle directly in place of real input.
 */
#include "FakeLibrarySource.h"

#include <LibraryBrowser/LibraryTableView.h>
#include <LibraryBrowser/TableColumnWidths.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <unicode/locid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace ostrel {
namespace {

using testing::FakeLibrarySource;

// Holds the documents in the order beta, alpha, gamma, which is not their sorted order, and the
// tests address them by these indexes 0, 1 and 2 whatever the table shows.
class LibraryTableViewTest : public ::testing::Test {
protected:
    LibraryTableViewTest()
    {
        gtk_init();
        const char* names[] = { "beta.md", "alpha.md", "gamma.md" };
        for (int index = 0; index < 3; ++index) {
            LibraryDocument document;
            document.target = LibraryDocument::Target::pointer(Uuid::random());
            document.name = names[index];
            document.path = "/home/u/n/" + document.name;
            documents.push_back(document);
        }
        // beta.md is the most recently opened, gamma.md is older, and alpha.md has no time at all,
        // so sorting also meets a missing value.
        documents[0].openedAt = libraryDateFromSeconds(300);
        documents[2].openedAt = libraryDateFromSeconds(100);
        // The callback returns a copy of the vector as it is when asked, so later edits reach the
        // table with a refresh.
        view = std::make_unique<LibraryTableView>(pipeline, [this] { return documents; });
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(window, view->widget());
        gtk_window_present(window);
    }
    ~LibraryTableViewTest() override
    {
        // Null when a test has already destroyed the window itself. The widgets go before the view
        // that made them.
        if (window)
            gtk_window_destroy(window);
        view.reset();
    }

    // The texts of the shown labels in the table's cells, and how many shown labels are empty.
    static void cellLabels(GtkWidget* widget, std::vector<std::string>& texts, int& empty, bool inTable = false)
    {
        // Once a column view has been passed, everything below it counts as in the table, so
        // labels elsewhere in the view, outside the table, are left out.
        inTable = inTable || GTK_IS_COLUMN_VIEW(widget);
        // A hidden widget ends the walk for its whole subtree, so a visible label inside a hidden
        // parent is not counted.
        if (!gtk_widget_get_visible(widget))
            return;
        if (inTable && GTK_IS_LABEL(widget)) {
            std::string text = gtk_label_get_text(GTK_LABEL(widget));
            if (text.empty())
                ++empty;
            else
                texts.push_back(text);
        }
        for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            cellLabels(child, texts, empty, inTable);
    }

    // Asks the view and not the widgets, so rows that are scrolled away or not yet drawn are
    // included, in the order shown.
    std::vector<std::string> shownNames() const
    {
        std::vector<std::string> names;
        for (guint position = 0; position < view->shownCount(); ++position)
            names.push_back(view->shownAt(position)->name);
        return names;
    }

    FakeLibrarySource source;
    // Declared after the source it refers to and before the view that uses it, so destruction in
    // reverse order keeps each one alive for its users.
    LibraryListPipeline pipeline { source };
    std::vector<LibraryDocument> documents;
    std::unique_ptr<LibraryTableView> view;
    GtkWindow* window = nullptr;
};

TEST_F(LibraryTableViewTest, TypingInTheSearchFieldNarrowsTheRows)
{
    // Without a sort being chosen the rows stand by name, ascending.
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "alpha.md", "beta.md", "gamma.md" }));
    // Upper case on purpose: the search ignores case and matches inside a name, and gamma.md is
    // the one name with a double m.
    gtk_editable_set_text(GTK_EDITABLE(view->searchEntry()), "MM");
    // The rows need not narrow within the call that sets the text, so the count is waited for.
    ASSERT_TRUE(MainLoop::runUntil([&] { return view->shownCount() == 1; }));
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "gamma.md" }));
    gtk_editable_set_text(GTK_EDITABLE(view->searchEntry()), "");
    ASSERT_TRUE(MainLoop::runUntil([&] { return view->shownCount() == 3; }));
}

TEST_F(LibraryTableViewTest, EmptyCellsShowNoLabel)
{
    std::vector<std::string> texts;
    int empty = 0;
    // The rows fill in as the main loop runs. Both results are reset on each pass because the walk
    // adds to them, and alpha.md's label shows that cells have been bound.
    ASSERT_TRUE(MainLoop::runUntil([&] {
        texts.clear();
        empty = 0;
        cellLabels(view->widget(), texts, empty);
        return std::find(texts.begin(), texts.end(), "alpha.md") != texts.end();
    }));
    // alpha.md was never opened and no document has a place: those cells stay empty.
    EXPECT_EQ(empty, 0);
}

// The symbols the previews show where a row has no page, with the opacity of their picture.
void previewSymbols(GtkWidget* widget, std::map<std::string, double>& symbols)
{
    // An image counts when it sits directly on an overlay and is on screen, which leaves out other
    // icons in the table. The opacity is read from the overlay, as that is the widget faded. Rows
    // with the same symbol share one entry, so the map's size is the number of different symbols.
    if (GTK_IS_IMAGE(widget) && GTK_IS_OVERLAY(gtk_widget_get_parent(widget)) && gtk_widget_get_mapped(widget)) {
        if (const char* name = gtk_image_get_icon_name(GTK_IMAGE(widget)))
            symbols[name] = gtk_widget_get_opacity(gtk_widget_get_parent(widget));
    }
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        previewSymbols(child, symbols);
}

// True as soon as one picture below the widget has something to paint; a picture still waiting for
// its page does not count.
bool shownPage(GtkWidget* widget)
{
    if (GTK_IS_PICTURE(widget) && gtk_picture_get_paintable(GTK_PICTURE(widget)))
        return true;
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (shownPage(child))
            return true;
    }
    return false;
}

TEST_F(LibraryTableViewTest, PreviewsShowWhatTheCardsShowWithoutAPage)
{
    // beta.md is drawn; alpha.md is missing, its file gone; gamma.md is a GitHub file.
    testing::TemporaryFolder folder;
    // Only beta.md is written to the folder. alpha.md gets a path there with no file behind it,
    // and its missing state is set by hand.
    documents[0].path = folder.write("beta.md", "# Beta\n").string();
    documents[1].path = (folder.path() / "alpha.md").string();
    documents[1].state = PointerState::missing;
    documents[2].remote = true;
    // The loader draws with the pool, so the pool is declared first and destroyed last.
    WorkerPool pool(1);
    ThumbnailLoader thumbnails(pool);
    view->setPreviews(true, &thumbnails, [](const LibraryDocument& document) -> std::optional<std::filesystem::path> {
        return document.path;
    });
    view->refresh();
    // Room for the three rows with their pictures.
    gtk_widget_set_size_request(GTK_WIDGET(window), 800, 600);
    std::map<std::string, double> symbols;
    // beta.md's page is drawn by way of the worker pool, so this wait is given up to twenty
    // seconds. It ends when there is one page and two different symbols, one outcome for each of
    // the three kinds of document.
    ASSERT_TRUE(MainLoop::runUntil([&] {
        symbols.clear();
        previewSymbols(view->widget(), symbols);
        return shownPage(view->widget()) && symbols.size() == 2;
    }, 100000, std::chrono::seconds(20)));
    // The missing document's warning, faded as its card is; the GitHub file's branch.
    ASSERT_TRUE(symbols.contains("dialog-warning-symbolic") && symbols.contains("ostrel-arrow.triangle.branch-symbolic"));
    EXPECT_NEAR(symbols["dialog-warning-symbolic"], 0.45, 0.01);
    EXPECT_NEAR(symbols["ostrel-arrow.triangle.branch-symbolic"], 1.0, 0.01);
    // The table goes before the loader it draws with.
    gtk_window_destroy(std::exchange(window, nullptr));
    view.reset();
    MainLoop::runPending();
}

TEST_F(LibraryTableViewTest, SortingByLastOpened)
{
    // Column 3 is the time last opened, and false means descending: 300, then 100, then the
    // document never opened. Ascending turns the whole order round and puts the one without a time
    // first.
    view->sortBy(3, false);
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "beta.md", "gamma.md", "alpha.md" }));
    // The view passes the order on to the pipeline, so a column index becomes a sort key there.
    EXPECT_EQ(pipeline.sortKey(), SortKey::opened);
    view->sortBy(3, true);
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "alpha.md", "gamma.md", "beta.md" }));
    view->sortBy(0, false);
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "gamma.md", "beta.md", "alpha.md" }));
}

TEST_F(LibraryTableViewTest, ARefreshKeepsTheRowsOfDocumentsStillListed)
{
    // Each shown name's label in the table.
    auto labels = [&] {
        std::map<std::string, GtkWidget*> found;
        std::vector<GtkWidget*> pending { GTK_WIDGET(view->table()) };
        while (!pending.empty()) {
            GtkWidget* next = pending.back();
            pending.pop_back();
            if (GTK_IS_LABEL(next) && gtk_widget_get_mapped(next))
                found[gtk_label_get_text(GTK_LABEL(next))] = next;
            for (GtkWidget* child = gtk_widget_get_first_child(next); child; child = gtk_widget_get_next_sibling(child))
                pending.push_back(child);
        }
        return found;
    };
    std::map<std::string, GtkWidget*> before;
    ASSERT_TRUE(MainLoop::runUntil([&] {
        before = labels();
        return before.contains("alpha.md") && before.contains("beta.md") && before.contains("gamma.md");
    }));
    // A header sort, as a person clicks it, sorts what comes too.
    view->sortBy(0, true);
    // Position 2 is gamma.md in the order alpha, beta, gamma; the last check of the test comes
    // back to this position.
    gtk_selection_model_select_item(gtk_column_view_get_model(view->table()), 2, TRUE);
    ASSERT_EQ(view->shownAt(2)->name, "gamma.md");

    // beta.md renamed where it stands, alpha.md renamed to sort last, delta.md come.
    documents[0].name = "bravo.md";
    documents[1].name = "zulu.md";
    LibraryDocument added;
    added.target = LibraryDocument::Target::pointer(Uuid::random());
    added.name = "delta.md";
    documents.push_back(added);
    view->refresh();
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "bravo.md", "delta.md", "gamma.md", "zulu.md" }));
    std::map<std::string, GtkWidget*> after;
    // The new names appear once the cells have been bound again, so the labels are compared only
    // after all three are on screen.
    ASSERT_TRUE(MainLoop::runUntil([&] {
        after = labels();
        return after.contains("zulu.md") && after.contains("delta.md") && after.contains("bravo.md");
    }));
    // Each document keeps its row, wherever it now sorts, and shows its new name in it.
    EXPECT_EQ(after["gamma.md"], before["gamma.md"]);
    EXPECT_EQ(after["bravo.md"], before["beta.md"]);
    EXPECT_EQ(after["zulu.md"], before["alpha.md"]);
    // delta.md came in before gamma.md while alpha.md moved behind it, so gamma.md is at position
    // 2 again and its selection has to have survived the refresh.
    EXPECT_TRUE(gtk_selection_model_is_selected(gtk_column_view_get_model(view->table()), 2));
}

TEST_F(LibraryTableViewTest, ACtrlClickTogglesTheClickedRowAndKeepsTheOthers)
{
    std::set<std::string> picked;
    // The view reports the whole selection as a set of targets, not the change. Turning it into
    // names makes the expected sets below readable.
    view->setInteraction({ {}, [&](std::set<LibraryDocument::Target> targets) {
        picked.clear();
        for (const auto& document : documents)
            if (targets.contains(document.target))
                picked.insert(document.name);
    } });
    // The middle of a shown name's label, in the table's coordinates.
    auto pointOf = [&](const std::string& name) -> std::optional<graphene_point_t> {
        std::vector<GtkWidget*> pending { GTK_WIDGET(view->table()) };
        while (!pending.empty()) {
            GtkWidget* next = pending.back();
            pending.pop_back();
            // A label that is mapped but has no height yet is passed over, since its middle would
            // not be a usable point on a row. With no label found the result is empty, which the
            // waits below use as "not ready".
            if (GTK_IS_LABEL(next) && gtk_widget_get_mapped(next) && gtk_widget_get_height(next) > 0
                && name == gtk_label_get_text(GTK_LABEL(next))) {
                graphene_point_t middle = GRAPHENE_POINT_INIT(gtk_widget_get_width(next) / 2.0f, gtk_widget_get_height(next) / 2.0f);
                graphene_point_t point;
                if (gtk_widget_compute_point(next, GTK_WIDGET(view->table()), &middle, &point))
                    return point;
            }
            for (GtkWidget* child = gtk_widget_get_first_child(next); child; child = gtk_widget_get_next_sibling(child))
                pending.push_back(child);
        }
        return std::nullopt;
    };
    // Tall enough for every row to be on screen.
    gtk_window_set_default_size(window, 640, 480);
    // Both rows to be clicked must have a place on screen before their coordinates mean anything.
    ASSERT_TRUE(MainLoop::runUntil([&] {
        return gtk_widget_get_height(GTK_WIDGET(view->table())) > 200 && pointOf("alpha.md") && pointOf("beta.md");
    }));
    // Selecting through the model reports as well, and TRUE drops other selected rows, so the
    // steps start from alpha.md alone.
    gtk_selection_model_select_item(gtk_column_view_get_model(view->table()), 0, TRUE);
    ASSERT_EQ(picked, (std::set<std::string> { "alpha.md" }));

    struct Step {
        const char* clicked;
        std::set<std::string> picked;
    };
    // Each step builds on the one before: beta.md joins alpha.md, alpha.md leaves, then beta.md
    // leaves and nothing is selected.
    const Step steps[] = {
        { "beta.md", { "alpha.md", "beta.md" } },
        { "alpha.md", { "beta.md" } },
        { "beta.md", {} },
    };
    for (const auto& step : steps) {
        // Looked up again for each step, because a selection change may rebuild or move the cells.
        auto point = pointOf(step.clicked);
        ASSERT_TRUE(point) << step.clicked;
        EXPECT_TRUE(view->toggleRowAt(point->x, point->y)) << step.clicked;
        EXPECT_EQ(picked, step.picked) << "after " << step.clicked;
    }
    // Beside the rows nothing changes.
    gtk_selection_model_select_item(gtk_column_view_get_model(view->table()), 0, TRUE);
    EXPECT_FALSE(view->toggleRowAt(-10, -10));
    EXPECT_EQ(picked, (std::set<std::string> { "alpha.md" }));
}

// Shift+F10 and the Menu key open the context menu of the row with the keyboard, pointed at that
// row, as a right-click on it would; other keys, or no row with the keyboard, open none.
TEST_F(LibraryTableViewTest, TheMenuKeysOpenTheContextMenuOfTheRowWithTheKeyboard)
{
    std::vector<std::string> menus;
    std::optional<graphene_point_t> pointedAt;
    view->setInteraction({ {}, {}, [&](const LibraryDocument& clicked, GtkWidget* anchor, double x, double y) {
        menus.push_back(clicked.name);
        EXPECT_EQ(anchor, GTK_WIDGET(view->table()));
        pointedAt = GRAPHENE_POINT_INIT(float(x), float(y));
    } });
    // Finds a name's label among those on screen, or null while the table has not been drawn.
    auto labelOf = [&](const std::string& name) -> GtkWidget* {
        std::vector<GtkWidget*> pending { GTK_WIDGET(view->table()) };
        while (!pending.empty()) {
            GtkWidget* next = pending.back();
            pending.pop_back();
            if (GTK_IS_LABEL(next) && gtk_widget_get_mapped(next) && name == gtk_label_get_text(GTK_LABEL(next)))
                return next;
            for (GtkWidget* child = gtk_widget_get_first_child(next); child; child = gtk_widget_get_next_sibling(child))
                pending.push_back(child);
        }
        return nullptr;
    };
    gtk_window_set_default_size(window, 640, 480);
    ASSERT_TRUE(MainLoop::runUntil([&] { return labelOf("beta.md") && gtk_widget_get_height(labelOf("beta.md")) > 0; }));
    GtkEventController* keys = nullptr;
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(view->table()));
    for (guint index = 0; index < g_list_model_get_n_items(controllers) && !keys; ++index) {
        auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, index));
        // Picked by name, as a column view has key controllers of its own that would not open the
        // menu.
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller) && g_strcmp0(gtk_event_controller_get_name(controller), LibraryTableView::menuKeysName) == 0)
            keys = controller;
        // Dropped for the controller that is kept too: the table holds its own reference, so the
        // plain pointer stays valid while the table lives.
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    ASSERT_NE(keys, nullptr);
    // Calls the controller's handler directly with the given modifiers. The result is whether the
    // handler claimed the key, and false leaves the key to others.
    auto press = [&](guint key, GdkModifierType state) {
        gboolean handled = FALSE;
        g_signal_emit_by_name(keys, "key-pressed", key, 0u, state, &handled);
        return bool(handled);
    };
    // The keyboard on beta.md's row, as arrow keys or a click leave it.
    GtkWidget* row = labelOf("beta.md");
    // A label does not take the keyboard itself, so the nearest ancestor that can be focused gets
    // it. That widget is also the one the menu has to point at.
    while (row && !gtk_widget_get_focusable(row))
        row = gtk_widget_get_parent(row);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(gtk_widget_grab_focus(row));

    // The modifiers must match exactly: F10 opens the menu with Shift alone, the Menu key with
    // none.
    struct Case {
        const char* name;
        guint key;
        GdkModifierType state;
        bool opens;
    } cases[] = {
        { "Menu", GDK_KEY_Menu, GdkModifierType(0), true },
        { "Shift+F10", GDK_KEY_F10, GDK_SHIFT_MASK, true },
        { "F10", GDK_KEY_F10, GdkModifierType(0), false },
        { "Ctrl+Shift+F10", GDK_KEY_F10, GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK), false },
        { "Shift+Menu", GDK_KEY_Menu, GDK_SHIFT_MASK, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        menus.clear();
        pointedAt.reset();
        EXPECT_EQ(press(c.key, c.state), c.opens);
        EXPECT_EQ(menus, c.opens ? std::vector<std::string> { "beta.md" } : std::vector<std::string> {});
        if (c.opens) {
            ASSERT_TRUE(pointedAt);
            graphene_rect_t bounds;
            // The bounds are taken in the table's coordinates, the same ones the callback's point
            // is given in, since the table is the anchor.
            ASSERT_TRUE(gtk_widget_compute_bounds(row, GTK_WIDGET(view->table()), &bounds));
            EXPECT_TRUE(graphene_rect_contains_point(&bounds, &*pointedAt)) << "the menu points at the row";
        }
    }
    // With the keyboard in the search field, not on a row, the key is left to others.
    menus.clear();
    // A hidden entry cannot take the focus, so it is shown first. The key is still sent to the
    // table's controller, and it is the focus that makes the handler decline.
    gtk_widget_set_visible(GTK_WIDGET(view->searchEntry()), TRUE);
    ASSERT_TRUE(gtk_widget_grab_focus(GTK_WIDGET(view->searchEntry())));
    EXPECT_FALSE(press(GDK_KEY_Menu, GdkModifierType(0)));
    EXPECT_TRUE(menus.empty());
}

TEST_F(LibraryTableViewTest, ANarrowTableShowsEachLastOpenedTimeWhole)
{
    // Times of the last minute, hour and day, in words longer than the column's title (Dutch): a
    // column as wide as its title would cut them.
    auto now = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
    // 59 minutes and 23 hours are the largest whole counts before the next unit takes over, and
    // two digits make the texts longer.
    documents[0].openedAt = now - std::chrono::seconds(11);
    documents[1].openedAt = now - std::chrono::minutes(59);
    documents[2].openedAt = now - std::chrono::hours(23);
    UErrorCode status = U_ZERO_ERROR;
    // ICU's default locale belongs to the whole process, so the old one is kept to be put back at
    // the end.
    icu::Locale previous = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("nl_NL"), status);
    // The texts are made anew here, now in Dutch.
    view->refresh();
    gtk_window_set_default_size(window, 420, 300);
    // Each label of a time, with its width on screen and the width its whole text needs.
    struct Shown {
        std::string text;
        int width;
        int needs;
    };
    auto times = [&] {
        std::vector<Shown> shown;
        std::vector<GtkWidget*> pending { view->widget() };
        while (!pending.empty()) {
            GtkWidget* widget = pending.back();
            pending.pop_back();
            if (GTK_IS_LABEL(widget)) {
                std::string text = gtk_label_get_text(GTK_LABEL(widget));
                // Dutch relative times in the past end in this word, which tells them from names,
                // titles and the other cells.
                if (text.ends_with(" geleden")) {
                    int natural = 0;
                    // The natural width is what the whole text asks for. A label that may be
                    // shortened can report a much smaller minimum, so that is not used.
                    gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
                    shown.push_back({ text, gtk_widget_get_width(widget), natural });
                }
            }
            for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
                pending.push_back(child);
        }
        return shown;
    };
    // The narrow table fits its columns; the cells then take the column's width.
    auto* columns = gtk_column_view_get_columns(view->table());
    // This returns a new reference, released at the end of the test, while the list of columns is
    // only borrowed.
    auto* lastOpened = GTK_COLUMN_VIEW_COLUMN(g_list_model_get_item(columns, 3));
    // Waits for three things: all three times are bound, the view has come down to about the
    // window's 420 pixels, and the column has moved off its ideal width, which shows that fitting
    // has happened. The column has index 3 in the table and its ideal width index 2.
    ASSERT_TRUE(MainLoop::runUntil([&] {
        return times().size() == 3 && gtk_widget_get_width(view->widget()) <= 460
            && gtk_column_view_column_get_fixed_width(lastOpened) != TableColumnWidths::ideal[2];
    }));
    // The result is not checked. If a cell never grows wide enough, the loop below names the text
    // that is cut and both widths.
    MainLoop::runUntil([&] {
        auto shown = times();
        return std::all_of(shown.begin(), shown.end(), [](const Shown& time) { return time.width >= time.needs; });
    });
    for (const auto& time : times()) {
        SCOPED_TRACE(time.text);
        EXPECT_GE(time.width, time.needs);
    }
    g_object_unref(lastOpened);
    icu::Locale::setDefault(previous, status);
}

}
}
