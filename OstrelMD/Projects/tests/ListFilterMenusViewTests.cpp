/*
 * The tests here check the two filter buttons above the library list, using real GTK menu models
 * but no pointer events. A test sets the list's scope, builds ListFilterMenus over the same model
 * and list, reads item titles from a button's menu, and activates an item's action on that button.
 * The outcome is then read from the list's pipeline and its filtered documents. The list is the
 * shared state: changes made directly to it must show up in the menus, and choices made in the
 * menus must show up in it.
 */
#include "LabelTestSupport.h"

#include <Projects/ListFilterMenus.h>

#include <LibraryBrowser/AppModelLibrarySource.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// The titles of a menu button's items, sections flattened, with the action each names.
std::vector<std::pair<std::string, std::string>> menuEntries(GtkWidget* button)
{
    std::vector<std::pair<std::string, std::string>> entries;
    // A lambda cannot refer to itself by name, so it takes itself as a parameter and the first
    // call passes it in. This is what lets it descend into nested sections.
    auto walk = [&](auto& self, GMenuModel* menu) -> void {
        for (int index = 0; index < g_menu_model_get_n_items(menu); ++index) {
            // The link comes back with a reference that the caller owns, so it is released after
            // the walk. An item that holds a section adds no entry of its own; its contents take
            // its place in order.
            if (auto* section = g_menu_model_get_item_link(menu, index, G_MENU_LINK_SECTION)) {
                self(self, section);
                g_object_unref(section);
                continue;
            }
            // Both strings are freed at the end of each pass. An attribute that is absent leaves
            // its pointer null, which is why the entry falls back to an empty string.
            g_autofree char* title = nullptr;
            g_autofree char* action = nullptr;
            g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_LABEL, "s", &title);
            g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_ACTION, "s", &action);
            entries.emplace_back(title ? title : "", action ? action : "");
        }
    };
    // A button without a menu model gives an empty list, so callers need no check of their own.
    if (auto* menu = gtk_menu_button_get_menu_model(GTK_MENU_BUTTON(button)))
        walk(walk, menu);
    return entries;
}

std::vector<std::string> menuTitles(GtkWidget* button)
{
    std::vector<std::string> titles;
    for (const auto& [title, action] : menuEntries(button))
        titles.push_back(title);
    return titles;
}

// Chooses the item as a click in the open menu does.
void choose(GtkWidget* button, const std::string& title)
{
    // The first item with the title wins. Just the action name is activated, with a null
    // parameter, so an item's target value would not be passed on. A failure here returns from
    // this helper alone, and the calling test carries on.
    for (const auto& [shown, action] : menuEntries(button)) {
        if (shown == title) {
            ASSERT_TRUE(gtk_widget_activate_action(button, action.c_str(), nullptr)) << title;
            return;
        }
    }
    FAIL() << "no item " << title;
}

class ListFilterMenusTest : public LabelModelTest {
protected:
    // The members below are built before this body runs, so GTK is initialised after the list
    // model but before a test creates the menus.
    ListFilterMenusTest() { gtk_init(); }

    std::vector<Uuid> filteredPointers() const
    {
        std::vector<Uuid> pointers;
        for (const auto& document : list.filtered())
            pointers.push_back(document.target.id);
        // Sorting by id makes the comparisons independent of the list's own order, so expected
        // values go through sorted() as well.
        std::sort(pointers.begin(), pointers.end());
        return pointers;
    }
    static std::vector<Uuid> sorted(std::vector<Uuid> pointers)
    {
        std::sort(pointers.begin(), pointers.end());
        return pointers;
    }

    // The list is built from the source, so the source has to be declared first.
    AppModelLibrarySource source { model };
    LibraryListModel list { source, settings };
};

}

TEST_F(ListFilterMenusTest, LabelsMenuFiltersTheScopeAndFollowsTheList)
{
    auto a = document("a.md"), b = document("b.md"), c = document("c.md");
    auto project = this->project("Essays", { a, b, c });
    auto urgent = label("Urgent");
    labels().addLabel(urgent, { a, b }, nullptr);
    list.setScope(LibraryScope::forProject(project));
    ListFilterMenus menus(model, list);
    // In a project scope the labels button is the one on show, and the project button is hidden.
    EXPECT_TRUE(gtk_widget_get_visible(menus.labelsButton()));
    EXPECT_FALSE(gtk_widget_get_visible(menus.projectButton()));
    EXPECT_EQ(menuTitles(menus.labelsButton()), std::vector<std::string> { "Urgent" });

    choose(menus.labelsButton(), "Urgent");
    EXPECT_EQ(list.pipeline().labelFilter(), std::set<Uuid> { urgent });
    EXPECT_EQ(filteredPointers(), sorted({ a, b }));
    // "Show All" appears once a filter is set. Before the choice the menu held "Urgent" alone.
    EXPECT_EQ(menuTitles(menus.labelsButton()), (std::vector<std::string> { "Urgent", "Show All" }));

    // A renamed label keeps its place in the filter under its new name.
    labels().renameLabel(urgent, "Today", nullptr);
    // The filter holds label ids, so the rename does not disturb it. The refresh comes after the
    // direct model change and before the menu and the filter text are read.
    list.refresh();
    EXPECT_EQ(menuTitles(menus.labelsButton()), (std::vector<std::string> { "Today", "Show All" }));
    EXPECT_EQ(list.pipeline().filterText(), "Filtered by Today");
    EXPECT_EQ(filteredPointers(), sorted({ a, b }));

    // The list's own Clear empties the menu's choice too.
    list.pipeline().clearFilters();
    list.refresh();
    EXPECT_EQ(menuTitles(menus.labelsButton()), std::vector<std::string> { "Today" });
    choose(menus.labelsButton(), "Today");
    EXPECT_EQ(filteredPointers(), sorted({ a, b }));
    // This clears the filter from the menu's side, and c, which has no label, returns to the list.
    choose(menus.labelsButton(), "Show All");
    EXPECT_EQ(filteredPointers(), sorted({ a, b, c }));
}

TEST_F(ListFilterMenusTest, ALabelScopeOffersTheProjectMenuAndEachScopeKeepsItsChoice)
{
    auto a = document("a.md"), b = document("b.md");
    auto essays = project("Essays", { a });
    project("Letters", { b });
    auto urgent = label("Urgent");
    labels().addLabel(urgent, { a, b }, nullptr);
    list.setScope(LibraryScope::forProject(essays));
    ListFilterMenus menus(model, list);
    choose(menus.labelsButton(), "Urgent");

    // The same menus object is kept while the scope changes, so the buttons must swap in response
    // to the list and not just when they are built.
    list.setScope(LibraryScope::label(urgent));
    EXPECT_FALSE(gtk_widget_get_visible(menus.labelsButton()));
    EXPECT_TRUE(gtk_widget_get_visible(menus.projectButton()));
    EXPECT_EQ(menuTitles(menus.projectButton()), (std::vector<std::string> { "All Projects", "Essays", "Letters" }));
    EXPECT_EQ(filteredPointers(), sorted({ a, b }));
    choose(menus.projectButton(), "Letters");
    // The project choice is looked up by label, so it belongs to this label scope. Letters was the
    // second project created, hence index 1.
    EXPECT_EQ(list.pipeline().projectFilter(urgent), model.projects.get()[1].id);
    EXPECT_EQ(filteredPointers(), std::vector<Uuid> { b });
    choose(menus.projectButton(), "All Projects");
    EXPECT_EQ(filteredPointers(), sorted({ a, b }));

    // Back in the project, its label choice is as it was left.
    list.setScope(LibraryScope::forProject(essays));
    EXPECT_TRUE(gtk_widget_get_visible(menus.labelsButton()));
    // "Show All" is still offered, which shows that the label filter chosen before the change of
    // scope is still in force.
    EXPECT_EQ(menuTitles(menus.labelsButton()), (std::vector<std::string> { "Urgent", "Show All" }));
}
