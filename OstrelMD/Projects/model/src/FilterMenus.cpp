#include <Projects/FilterMenus.h>

#include <Projects/IconCatalogue.h>
#include <Projects/IconSymbols.h>

namespace ostrel {

std::string LabelFilterMenu::symbol() const
{
    return chosen.empty() ? "tag" : "tag.fill";
}

std::vector<MenuItem> LabelFilterMenu::items(const std::vector<LabelSummary>& labels) const
{
    std::vector<MenuItem> items;
    if (labels.empty())
        items.push_back(MenuItem::button("No labels yet", nullptr, /*enabled=*/false));
    for (const auto& label : labels) {
        bool on = chosen.contains(label.id);
        auto item = MenuItem::button(label.name, [chosen = chosen, setChosen = setChosen, id = label.id, on] {
            auto changed = chosen;
            if (on)
                changed.erase(id);
            else
                changed.insert(id);
            if (setChosen)
                setChosen(std::move(changed));
        });
        if (on)
            item.icon = IconSymbols::iconName("checkmark");
        items.push_back(std::move(item));
    }
    if (!chosen.empty()) {
        items.push_back(MenuItem::divider());
        items.push_back(MenuItem::button("Show All", [setChosen = setChosen] {
            if (setChosen)
                setChosen({});
        }));
    }
    return items;
}

std::string ProjectFilterMenu::symbol() const
{
    return project ? "rectangle.stack.fill" : "rectangle.stack";
}

std::vector<MenuItem> ProjectFilterMenu::items(const std::vector<ProjectSummary>& projects) const
{
    auto choose = [setProject = setProject](std::optional<Uuid> value) {
        return [setProject, value] {
            if (setProject)
                setProject(value);
        };
    };
    std::vector<MenuItem> items;
    auto all = MenuItem::button("All Projects", choose(std::nullopt));
    if (!project)
        all.icon = IconSymbols::iconName("checkmark");
    items.push_back(std::move(all));
    for (const auto& candidate : projects) {
        auto item = MenuItem::button(candidate.name, choose(candidate.id));
        // The picker's mark shows the chosen project; the others show their own symbols.
        item.icon = IconSymbols::iconName(project == candidate.id
                ? std::string("checkmark")
                : IconCatalogue::displaySymbol(candidate.icon, candidate.name, "rectangle.stack"));
        items.push_back(std::move(item));
    }
    return items;
}

}
