/*
 * Builds the "Add to Project" submenu from the model's current projects and their groups. A
 * project without groups becomes a plain button, one with groups a nested submenu, and a command
 * for a new project closes the list. Choosing an entry calls back to the owner, so nothing is
 * edited here.
 */
#include <Projects/AddToProjectSubmenu.h>

#include <Projects/IconCatalogue.h>
#include <Projects/IconSymbols.h>

namespace ostrel {

std::string AddToProjectSubmenu::projectSymbol(const ProjectSummary& project)
{
    return IconCatalogue::displaySymbol(project.icon, project.name, "rectangle.stack");
}

MenuItem AddToProjectSubmenu::menu(AppModel& model) const
{
    auto place = [this](const Uuid& project, const std::optional<Uuid>& group) {
        // The callback is copied into the item, so the menu can outlive this object. The title is
        // left empty for the caller to fill in.
        auto item = MenuItem::button({}, [add = add, project, group] {
            if (add)
                add(project, group);
        });
        // Without an `isAlready` check every place stays enabled.
        item.enabled = !(isAlready && isAlready(project, group));
        return item;
    };
    std::vector<MenuItem> items;
    for (const auto& project : model.projects.get()) {
        std::vector<AppModel::GroupChoice> groups;
        // Starts at the project's top level with depth 0 and fills `groups`.
        model.appendGroups(std::nullopt, 0, project.id, groups);
        std::string icon = IconSymbols::iconName(projectSymbol(project));
        if (groups.empty()) {
            auto item = place(project.id, std::nullopt);
            item.title = project.name;
            item.icon = icon;
            items.push_back(std::move(item));
            continue;
        }
        std::vector<MenuItem> children;
        auto top = place(project.id, std::nullopt);
        top.title = "Top Level";
        children.push_back(std::move(top));
        children.push_back(MenuItem::divider());
        for (const auto& choice : groups) {
            auto item = place(project.id, choice.group.id);
            std::string indent;
            // Four spaces for each level, so a depth of 2 indents the title by eight.
            for (int level = 0; level < choice.depth; ++level)
                indent += "    ";
            item.title = indent + choice.group.title.value_or("Group");
            children.push_back(std::move(item));
        }
        auto submenu = MenuItem::submenu(project.name, std::move(children));
        submenu.icon = icon;
        items.push_back(std::move(submenu));
    }
    // No divider when there are no projects, as it would then open the menu.
    if (!items.empty())
        items.push_back(MenuItem::divider());
    items.push_back(MenuItem::button("New Project\u2026", [newProject = newProject] {
        if (newProject)
            newProject();
    }));
    return MenuItem::submenu("Add to Project", std::move(items));
}

}
