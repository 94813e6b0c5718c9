/*
 * Checks the menus for labels, filters and projects by building them as plain item trees, reading
 * their titles and marks, and calling the items' actions directly. Label actions change the model
 * and can be undone, whereas the filter menus and the project submenu just report the choice
 * through callbacks. Items describe the state at the time they were built, so a test builds a new
 * menu after a change when it wants to see the new marks.
 */
#include "LabelTestSupport.h"

#include <Projects/AddToProjectSubmenu.h>
#include <Projects/FilterMenus.h>
#include <Projects/IconSymbols.h>
#include <Projects/LabelsSubmenu.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Turns the icon of an item into a short word for the comparisons. An icon that is neither of the
// two marks is returned as it is, so a failure shows which one was there.
std::string mark(const MenuItem& item)
{
    if (item.icon == IconSymbols::iconName("checkmark"))
        return "check";
    if (item.icon == IconSymbols::iconName("minus"))
        return "minus";
    return item.icon.empty() ? "none" : item.icon;
}

}

class LabelMenusTest : public LabelModelTest { };

TEST_F(LabelMenusTest, SubmenuMarksAllSomeAndNoneAndCompletesMixedSelections)
{
    auto a = label("A");
    auto b = label("B");
    auto c = label("C");
    auto one = document("one.md");
    auto two = document("two.md");
    // Sets up one label for each mark: A is on both documents, B on one of them, and C on neither,
    // though both files carry it as a tag.
    labels().addLabel(a, { one, two }, nullptr);
    labels().addLabel(b, { one }, nullptr);
    model.fileTags.set({ { one, { "C" } }, { two, { "C" } } });

    auto menu = LabelsSubmenu { { one, two }, nullptr }.menu(model, &undo);
    EXPECT_EQ(menu.title, "Labels");
    EXPECT_EQ(outline(menu.children), (std::vector<std::string> { "A", "B", "C", "—", "New Label\u2026" }));
    EXPECT_EQ(mark(menu.children[0]), "check");
    EXPECT_EQ(mark(menu.children[1]), "minus");
    // Front-matter tags do not mark an item.
    EXPECT_EQ(mark(menu.children[2]), "none");

    // Choosing a label with a mixed mark completes it, so B is added to the second document. Undo
    // takes it from that document alone, because the first had it before.
    menu.children[1].action();
    endEvent();
    EXPECT_EQ(labels().labelState(b, { one, two }), AppModel::LabelState::all);
    EXPECT_EQ(undo.undoActionName(), "Add Label");
    undo.undo();
    EXPECT_EQ(labels().labelState(b, { one }), AppModel::LabelState::all);
    EXPECT_EQ(labels().labelState(b, { two }), AppModel::LabelState::none);

    // A label that is on all documents is taken off all of them by the same kind of click.
    menu.children[0].action();
    endEvent();
    EXPECT_EQ(labels().labelState(a, { one, two }), AppModel::LabelState::none);
    EXPECT_EQ(undo.undoActionName(), "Remove Label");
    (void)c;
}

TEST_F(LabelMenusTest, SubmenuActsOnThePointersMadeAtTheMomentOfChoice)
{
    auto a = label("A");
    auto later = document("later.md");
    int made = 0;
    // The documents come from a function instead of a list. Building the menu must not call it,
    // since it may create pointers that are wasted if the user picks nothing; it runs once per
    // choice.
    auto menu = LabelsSubmenu { {}, [&] { ++made; return std::vector<Uuid> { later }; } }.menu(model, nullptr);
    EXPECT_EQ(mark(menu.children[0]), "none");
    EXPECT_EQ(made, 0);
    menu.children[0].action();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(labels().labelState(a, { later }), AppModel::LabelState::all);

    menu.children.back().action();
    ASSERT_TRUE(model.newLabel.get().item);
    // The request for a new label carries the pointer made by the function, so the label can later
    // be put on that document.
    EXPECT_EQ(model.newLabel.get().item->pointers, std::set<Uuid> { later });
    EXPECT_FALSE(model.newLabel.get().window);
}

TEST_F(LabelMenusTest, EmptyCatalogueOffersOnlyNewLabel)
{
    auto menu = LabelsSubmenu { { document("a.md") }, nullptr }.menu(model, nullptr);
    EXPECT_EQ(outline(menu.children), std::vector<std::string> { "New Label\u2026" });
}

TEST_F(LabelMenusTest, LabelFilterMenuTogglesWithinTheSetItIsHanded)
{
    std::set<Uuid> chosen;
    LabelFilterMenu empty { chosen, [&](std::set<Uuid> value) { chosen = std::move(value); } };
    // An empty catalogue still gives one item, disabled, so the menu explains itself instead of
    // opening blank.
    EXPECT_EQ(outline(empty.items({})), std::vector<std::string> { "No labels yet (disabled)" });
    EXPECT_FALSE(empty.items({})[0].enabled);
    EXPECT_EQ(empty.symbol(), "tag");

    std::vector<LabelSummary> catalogue { { Uuid::random(), "A", "red", {} }, { Uuid::random(), "B", "blue", {} } };
    auto items = LabelFilterMenu { chosen, [&](std::set<Uuid> value) { chosen = std::move(value); } }.items(catalogue);
    EXPECT_EQ(outline(items), (std::vector<std::string> { "A", "B" }));
    items[0].action();
    // Built after the first choice, so this menu starts from {A}, and picking B hands back {A, B}
    // and not B alone.
    items = LabelFilterMenu { chosen, [&](std::set<Uuid> value) { chosen = std::move(value); } }.items(catalogue);
    items[1].action();
    EXPECT_EQ(chosen, (std::set<Uuid> { catalogue[0].id, catalogue[1].id }));

    LabelFilterMenu two { chosen, [&](std::set<Uuid> value) { chosen = std::move(value); } };
    EXPECT_EQ(two.symbol(), "tag.fill");
    items = two.items(catalogue);
    // The separator and "Show All" appear only while something is chosen; the same catalogue gave
    // just the two labels before.
    EXPECT_EQ(outline(items), (std::vector<std::string> { "A", "B", "—", "Show All" }));
    EXPECT_EQ(mark(items[0]), "check");
    // A is marked, so its action removes it from the set and leaves B chosen.
    items[0].action();
    EXPECT_EQ(chosen, std::set<Uuid> { catalogue[1].id });

    // A deleted label stays chosen: no toggle shows it, but Show All clears it.
    chosen = { Uuid::random() };
    items = LabelFilterMenu { chosen, [&](std::set<Uuid> value) { chosen = std::move(value); } }.items(catalogue);
    EXPECT_EQ(outline(items), (std::vector<std::string> { "A", "B", "—", "Show All" }));
    items.back().action();
    EXPECT_TRUE(chosen.empty());
}

TEST_F(LabelMenusTest, ProjectFilterMenuOffersAllProjectsThenEachProject)
{
    // No value stands for all projects, which is why the first item is the marked one at the
    // start.
    std::optional<Uuid> chosen;
    std::vector<ProjectSummary> projects(2);
    projects[0].id = Uuid::random();
    projects[0].name = "Recipes";
    projects[1].id = Uuid::random();
    projects[1].name = "Zzz";
    ProjectFilterMenu menu { chosen, [&](std::optional<Uuid> value) { chosen = value; } };
    EXPECT_EQ(menu.symbol(), "rectangle.stack");
    auto items = menu.items(projects);
    EXPECT_EQ(outline(items), (std::vector<std::string> { "All Projects", "Recipes", "Zzz" }));
    EXPECT_EQ(mark(items[0]), "check");
    // An unmarked project shows its own symbol: "Recipes" gets one suggested by its name, while
    // "Zzz" matches no keyword and gets the default for projects.
    EXPECT_EQ(items[1].icon, IconSymbols::iconName("fork.knife"));
    EXPECT_EQ(items[2].icon, IconSymbols::iconName("rectangle.stack"));
    items[1].action();
    EXPECT_EQ(chosen, projects[0].id);

    ProjectFilterMenu picked { chosen, [&](std::optional<Uuid> value) { chosen = value; } };
    EXPECT_EQ(picked.symbol(), "rectangle.stack.fill");
    items = picked.items(projects);
    // The mark takes the place of the project's symbol, so the chosen project no longer shows the
    // fork and knife.
    EXPECT_EQ(mark(items[1]), "check");
    EXPECT_EQ(mark(items[0]), "none");
    items[0].action();
    EXPECT_EQ(chosen, std::nullopt);
}

TEST_F(LabelMenusTest, AddToProjectListsGroupsDepthFirstAndDisablesWhatIsThere)
{
    auto pointer = document("a.md");
    AddToProjectSubmenu submenu;
    EXPECT_EQ(outline(submenu.menu(model).children), std::vector<std::string> { "New Project\u2026" });

    auto research = project("Research", { pointer });
    auto flat = project("Flat", {});
    // Builds Notes with Inner inside it and Deep inside that, then an untitled group beside Notes.
    // The menu flattens this depth first with four spaces per level, so Deep is indented by eight,
    // and the untitled group is listed as "Group" after everything in Notes.
    auto notes = store->addNode(TreeNode::Kind::group, std::string("Notes"), std::nullopt, research, std::nullopt, std::nullopt);
    auto inner = store->addNode(TreeNode::Kind::group, std::string("Inner"), std::nullopt, research, notes, std::nullopt);
    store->addNode(TreeNode::Kind::group, std::string("Deep"), std::nullopt, research, inner, std::nullopt);
    store->addNode(TreeNode::Kind::group, std::nullopt, std::nullopt, research, std::nullopt, notes);
    // The nodes went straight into the store, so the model has to reload before the menu can show
    // them.
    model.reloadProjects();

    std::vector<std::pair<Uuid, std::optional<Uuid>>> added;
    // True only for the top level of Research, so that one item is disabled while the groups below
    // it stay open to choice.
    submenu.isAlready = [&](const Uuid& project, const std::optional<Uuid>& group) { return project == research && !group; };
    submenu.add = [&](const Uuid& project, const std::optional<Uuid>& group) { added.emplace_back(project, group); };
    int newProjects = 0;
    submenu.newProject = [&] { ++newProjects; };

    auto menu = submenu.menu(model);
    EXPECT_EQ(menu.title, "Add to Project");
    EXPECT_EQ(outline(menu.children),
        (std::vector<std::string> { "Research [Top Level (disabled), —, Notes,     Inner,         Deep, Group]", "Flat", "—",
            "New Project\u2026" }));
    // Position 0 is the top level, 1 the separator and 2 the group Notes. Flat has no groups, so
    // it is a plain item and its own action adds to the top level.
    const auto& groups = menu.children[0].children;
    EXPECT_FALSE(groups[0].enabled);
    EXPECT_TRUE(groups[2].enabled);
    groups[2].action();
    menu.children[1].action();
    menu.children.back().action();
    EXPECT_EQ(added, (std::vector<std::pair<Uuid, std::optional<Uuid>>> { { research, notes }, { flat, std::nullopt } }));
    EXPECT_EQ(newProjects, 1);
}
