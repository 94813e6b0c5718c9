/*
 * Drives a library list view through a fixture that seeds it with documents, and checks what the
 * user would see: the shown page, the names in order, the picked rows and the menus. Changes go in
 * through the model, a widget action or a signal; where the view updates later, the test runs the
 * pending main loop work before reading it back. Widgets without an accessor are found by walking
 * the GTK tree, and menu entries by following the links of the menu model.
 */
#include "LibraryListFixture.h"

#include <LibraryBrowser/LibraryDocumentActions.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using Fixture = testing::LibraryListFixture;

// Flattens a menu into its labels in display order. A section is descended into and adds no label
// of its own, while a submenu gives its own label but not its entries.
std::vector<std::string> menuLabels(GMenuModel* menu)
{
    std::vector<std::string> labels;
    for (int index = 0; index < g_menu_model_get_n_items(menu); ++index) {
        if (GMenuModel* section = g_menu_model_get_item_link(menu, index, G_MENU_LINK_SECTION)) {
            auto inner = menuLabels(section);
            labels.insert(labels.end(), inner.begin(), inner.end());
            // The link getter returns a new reference, released here once the labels have been
            // copied out.
            g_object_unref(section);
            continue;
        }
        // Declared inside the loop so that each entry's string is freed at the end of its round;
        // the vector holds a copy.
        g_autofree char* label = nullptr;
        if (g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_LABEL, "s", &label))
            labels.push_back(label);
    }
    return labels;
}

// The action of the entry with this label, searched through sections and submenus.
std::optional<std::string> menuAction(GMenuModel* menu, const std::string& wanted)
{
    for (int index = 0; index < g_menu_model_get_n_items(menu); ++index) {
        // The links are tried before the entry's own label, so the search is depth first and the
        // first match wins. An entry with the right label but no string action is passed over.
        for (const char* link : { G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU }) {
            if (GMenuModel* inner = g_menu_model_get_item_link(menu, index, link)) {
                auto found = menuAction(inner, wanted);
                // Released before the early return below; found owns its string and does not
                // depend on the inner menu.
                g_object_unref(inner);
                if (found)
                    return found;
            }
        }
        g_autofree char* label = nullptr;
        g_autofree char* action = nullptr;
        if (g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_LABEL, "s", &label) && wanted == label
            && g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_ACTION, "s", &action))
            return std::string(action);
    }
    return std::nullopt;
}

TEST(LibraryListView, TheListNarrowsAsTextIsTypedInTheSearchField)
{
    Fixture list({ { "Meeting notes.md" }, { "Recipes.md" }, { "notes on travel.md" }, { "README.md" } });
    EXPECT_EQ(list.view->shownPage(), "cards");
    EXPECT_EQ(list.shownNames().size(), 4u);
    EXPECT_EQ(list.view->model().countText(), "4 documents");
    EXPECT_EQ(list.view->model().title(), "Home");

    list.type("no");
    // The match is inside the name and not just at its start: "no" is found in "Meeting notes.md".
    EXPECT_EQ(list.shownNames(), (std::vector<std::string> { "Meeting notes.md", "notes on travel.md" }));
    list.type("notes on");
    EXPECT_EQ(list.shownNames(), (std::vector<std::string> { "notes on travel.md" }));
    // The count is of the filtered documents, not the found ones.
    EXPECT_EQ(list.view->model().countText(), "4 documents");

    list.type("nothing like this");
    // A search without a match has its own page, distinct from the pages for a library or project
    // that has no documents.
    EXPECT_EQ(list.view->shownPage(), "no-results");
    list.type("");
    EXPECT_EQ(list.shownNames().size(), 4u);
    EXPECT_EQ(list.view->shownPage(), "cards");
}

TEST(LibraryListView, SwitchingToTheTableAndSortingByDate)
{
    // The second value is the time of last opening; a.md has none, which the date orders below
    // rely on.
    Fixture list({ { "b.md", 200 }, { "a.md" }, { "c.md", 300 }, { "d.md", 100 } });
    GtkToggleButton* listStyle = nullptr;
    // The style picker's "List" segment, found by its accessible name.
    std::vector<GtkWidget*> pending { list.view->widget() };
    // Depth-first walk with an explicit stack. The tooltip may be null, and a std::string can't be
    // built from null, hence the fallback to an empty text.
    while (!pending.empty()) {
        GtkWidget* widget = pending.back();
        pending.pop_back();
        if (GTK_IS_TOGGLE_BUTTON(widget) && std::string(gtk_widget_get_tooltip_text(widget) ? gtk_widget_get_tooltip_text(widget) : "") == "List")
            listStyle = GTK_TOGGLE_BUTTON(widget);
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            pending.push_back(child);
    }
    // Stops the test here if the button was not found, before the null pointer reaches GTK.
    ASSERT_TRUE(listStyle);
    gtk_toggle_button_set_active(listStyle, TRUE);
    MainLoop::runPending();
    EXPECT_EQ(list.view->shownPage(), "table");
    EXPECT_EQ(list.settings.stringValue("library.viewStyle", ""), "list");
    // Names decide the order at first, although the dates differ.
    EXPECT_EQ(list.shownNames(), (std::vector<std::string> { "a.md", "b.md", "c.md", "d.md" }));

    // "Last Opened" from the sort menu: newest first, never opened last.
    ASSERT_TRUE(gtk_widget_activate_action(list.view->widget(), "library.sort-by", "s", "opened"));
    MainLoop::runPending();
    // By date descending: c.md at 300, b.md at 200, d.md at 100, then a.md without a date.
    EXPECT_EQ(list.shownNames(), (std::vector<std::string> { "c.md", "b.md", "d.md", "a.md" }));
    EXPECT_EQ(list.view->model().pipeline().sortKey(), SortKey::opened);

    // The header's ascending date order puts the never-opened first.
    list.view->table().sortBy(3, /*ascending=*/true);
    MainLoop::runPending();
    EXPECT_EQ(list.shownNames(), (std::vector<std::string> { "a.md", "d.md", "b.md", "c.md" }));

    // Sorting from the menu takes over from the order just set through the table's header.
    ASSERT_TRUE(gtk_widget_activate_action(list.view->widget(), "library.sort-by", "s", "name"));
    MainLoop::runPending();
    EXPECT_EQ(list.shownNames(), (std::vector<std::string> { "a.md", "b.md", "c.md", "d.md" }));
}

// The pictures in a widget's tree: how many are shown, and how many show a drawing.
std::pair<int, int> pictures(GtkWidget* root)
{
    // The pair starts at zero for both counts, as its default constructor value-initialises them.
    std::pair<int, int> counts;
    std::vector<GtkWidget*> pending { root };
    while (!pending.empty()) {
        GtkWidget* widget = pending.back();
        pending.pop_back();
        // Shown: it and the frame it lies in.
        if (GTK_IS_PICTURE(widget) && gtk_widget_is_visible(widget)) {
            ++counts.first;
            // A picture still waiting for its drawing has no paintable, so it counts as shown but
            // not as drawn.
            if (gtk_picture_get_paintable(GTK_PICTURE(widget)))
                ++counts.second;
        }
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            pending.push_back(child);
    }
    return counts;
}

TEST(LibraryListView, ListWithPreviewsDrawsPicturesAndListShowsSymbols)
{
    Fixture list({ { "a.md" }, { "b.md" } });
    list.view->model().setStyle(LibraryViewStyle::previews);
    MainLoop::runPending();
    ASSERT_EQ(list.view->shownPage(), "table");
    EXPECT_TRUE(list.view->table().previews());
    GtkWidget* table = GTK_WIDGET(list.view->table().table());
    // The drawings may come after the pending work has run, so this waits for both documents'
    // pictures, with a generous limit, instead of checking once.
    EXPECT_TRUE(MainLoop::runUntil([&] { return pictures(table).second == 2; }, 1'000'000, std::chrono::seconds(20)));

    list.view->model().setStyle(LibraryViewStyle::list);
    MainLoop::runPending();
    EXPECT_FALSE(list.view->table().previews());
    // Stricter than having no drawings: in the plain list not even an empty picture may be
    // visible.
    EXPECT_EQ(pictures(table).first, 0);
}

TEST(LibraryListView, EmptyStatesOfHomeAndOfAProject)
{
    Fixture list({});
    EXPECT_EQ(list.view->shownPage(), "home-empty");
    // The project exists but holds nothing, so the page changes from the one for an empty Home to
    // the one for an empty scope.
    list.view->setScope(LibraryScope::forProject(list.project));
    MainLoop::runPending();
    EXPECT_EQ(list.view->shownPage(), "no-documents");
    EXPECT_EQ(list.view->model().title(), "Work");
    EXPECT_EQ(list.view->model().countText(), "0 documents");
}

TEST(LibraryListView, PickingOpeningAndRevealing)
{
    Fixture list({ { "a.md" }, { "b.md" }, { "c.md" } });
    auto& cards = list.view->cards();
    ASSERT_EQ(cards.rows().size(), 3u);

    // A click picks; an activation (double click, Return) opens in this window.
    gtk_selection_model_select_item(cards.selection(), 1, /*unselectRest=*/TRUE);
    EXPECT_EQ(list.view->model().picked(), (std::set<LibraryDocument::Target> { cards.rows()[1].target }));
    // The signal is emitted on the list widget inside the scroller. Its position is an unsigned
    // integer passed through variable arguments, so the literal must be unsigned too.
    g_signal_emit_by_name(gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(cards.widget())), "activate", 2u);
    EXPECT_EQ(list.selection.get(), cards.rows()[2].target.id);

    // Revealing replaces the earlier pick instead of adding to it, and the GTK selection has to
    // follow: row 0 on, row 1 off.
    list.view->reveal(list.pointers[0]);
    EXPECT_EQ(list.view->model().picked(), (std::set<LibraryDocument::Target> { LibraryDocument::Target::pointer(list.pointers[0]) }));
    EXPECT_TRUE(gtk_selection_model_is_selected(cards.selection(), 0));
    EXPECT_FALSE(gtk_selection_model_is_selected(cards.selection(), 1));

    // The picked documents survive a switch to the table.
    list.view->model().setStyle(LibraryViewStyle::previews);
    MainLoop::runPending();
    EXPECT_EQ(list.view->shownPage(), "table");
    EXPECT_TRUE(gtk_selection_model_is_selected(gtk_column_view_get_model(list.view->table().table()), 0));
}

TEST(LibraryListView, TheContextMenuIsRenderedFromTheDocumentMenuAndActs)
{
    Fixture list({ { "a.md" }, { "b.md" } });
    auto target = LibraryDocument::Target::pointer(list.pointers[1]);
    GMenuModel* menu = list.view->popupMenu({ target });
    ASSERT_TRUE(menu);
    auto labels = menuLabels(menu);
    // Guards the indexed reads below.
    ASSERT_GE(labels.size(), 6u);
    EXPECT_EQ(labels[0], "Open");
    EXPECT_EQ(labels[1], "Edit");
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Show in Files"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Copy Path"), labels.end());

    // The action name is taken from the menu itself and activated on the view, so the test fails
    // if the menu names an action that the view does not offer.
    auto edit = menuAction(menu, "Edit");
    ASSERT_TRUE(edit);
    ASSERT_TRUE(gtk_widget_activate_action(list.view->widget(), edit->c_str(), nullptr));
    EXPECT_EQ(list.calls, (std::vector<std::string> { "edit " + list.pointers[1].toString() }));

    auto open = menuAction(menu, "Open");
    ASSERT_TRUE(open);
    ASSERT_TRUE(gtk_widget_activate_action(list.view->widget(), open->c_str(), nullptr));
    EXPECT_EQ(list.selection.get(), list.pointers[1]);

    // Several documents get the shorter menu.
    GMenuModel* several = list.view->popupMenu({ target, LibraryDocument::Target::pointer(list.pointers[0]) });
    auto severalLabels = menuLabels(several);
    EXPECT_EQ(severalLabels.front(), "Open");
    EXPECT_NE(std::find(severalLabels.begin(), severalLabels.end(), "Copy Paths"), severalLabels.end());
    EXPECT_EQ(std::find(severalLabels.begin(), severalLabels.end(), "Edit"), severalLabels.end());
}

TEST(LibraryListView, LibraryEditsReachTheList)
{
    Fixture list({ { "a.md" } });
    EXPECT_EQ(list.shownNames().size(), 1u);
    auto path = list.root / "new.md";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the file is added.
    std::ofstream(path) << "# New\n";
    list.app->addFiles({ { path, std::nullopt } }, list.project, std::nullopt, nullptr);
    // The list updates through the main loop. The result of the wait is not asserted, because the
    // comparison below fails with the actual names if the time runs out.
    MainLoop::runUntil([&] { return list.shownNames().size() == 2; });
    EXPECT_EQ(list.shownNames(), (std::vector<std::string> { "a.md", "new.md" }));
}

}
}
