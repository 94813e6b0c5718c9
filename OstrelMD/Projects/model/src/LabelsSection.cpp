/*
 * Supplies the label list with its rows, the context menu of a row, and the handling of deletion
 * and reordering. Rows and menus are built from the model's current catalogue, and changes go
 * through LabelOperations with the section's undo manager. Renaming, choosing an icon and
 * confirming a deletion are left to the handlers in m_prompts, each of which may be unset.
 */
#include <Projects/LabelsSection.h>

#include <Projects/IconCatalogue.h>
#include <Projects/IconSymbols.h>
#include <Projects/LabelOperations.h>
#include <Projects/TintChoice.h>

namespace ostrel {

const LabelSummary* LabelsSection::find(const Uuid& label) const
{
    for (const auto& candidate : m_model.labels.get()) {
        if (candidate.id == label)
            return &candidate;
    }
    return nullptr;
}

std::vector<LabelsSection::Row> LabelsSection::rows(bool counted) const
{
    const std::unordered_map<Uuid, std::int64_t> none;
    // Without counts the costly calculation is skipped and each row shows zero. Both branches are
    // references of the same type, so the cached map is not copied.
    const auto& counts = counted ? LabelOperations(m_model).labelCounts() : none;
    std::vector<Row> rows;
    for (const auto& label : m_model.labels.get()) {
        auto count = counts.find(label.id);
        rows.push_back({ label.id, label.name, IconCatalogue::displaySymbol(label.icon, label.name, "tag"), label.tint,
            count == counts.end() ? 0 : count->second });
    }
    return rows;
}

std::vector<MenuItem> LabelsSection::menu(const Uuid& id) const
{
    const auto* label = find(id);
    if (!label)
        return {};
    auto alive = m_model.lifetime();
    std::vector<MenuItem> items;
    // The label is captured by value, because the catalogue may be replaced while the menu is
    // open.
    items.push_back(MenuItem::button("Rename\u2026", [rename = m_prompts.rename, label = *label] {
        if (rename)
            rename(label);
    }));
    items.push_back(MenuItem::button("Change Icon\u2026", [changeIcon = m_prompts.changeIcon, label = *label] {
        if (changeIcon)
            changeIcon(IconTarget(label));
    }));
    std::vector<MenuItem> colours;
    for (auto tint : Tint::allCases) {
        auto item = MenuItem::button(Tint::title(tint), [alive, model = &m_model, id, tint, undo = m_undoManager] {
            if (alive.lock())
                LabelOperations(*model).setLabelTint(id, tint, undo);
        });
        // The tint is stored as text, so it is compared with the raw value; the current colour
        // gets the check mark.
        if (label->tint == Tint::rawValue(tint))
            item.icon = IconSymbols::iconName("checkmark");
        colours.push_back(std::move(item));
    }
    items.push_back(MenuItem::submenu("Colour", std::move(colours)));
    items.push_back(MenuItem::divider());
    items.push_back(MenuItem::button("Delete Label\u2026", [alive, this, id] {
        if (alive.lock())
            deleteLabel(id);
    }));
    return items;
}

void LabelsSection::deleteLabel(const Uuid& id) const
{
    const auto* label = find(id);
    if (!label)
        return;
    const auto& counts = LabelOperations(m_model).labelCounts();
    auto count = counts.find(id);
    // A label in use is not deleted here: the handler receives the label and its count, and
    // without a handler nothing happens. An unused label is deleted at once.
    if (count != counts.end() && count->second != 0) {
        if (m_prompts.confirmDeletion)
            m_prompts.confirmDeletion(*label, count->second);
        return;
    }
    LabelOperations(m_model).deleteLabel(id, m_undoManager);
}

// Turns a list move into "place after this label". Only the lowest source index is moved, even if
// several are given.
void LabelsSection::move(const std::set<int>& sources, int destination) const
{
    if (sources.empty())
        return;
    int first = *sources.begin();
    std::vector<Uuid> ids;
    for (const auto& label : m_model.labels.get())
        ids.push_back(label.id);
    if (first < 0 || first >= static_cast<int>(ids.size()))
        return;
    Uuid moving = ids[static_cast<std::size_t>(first)];
    ids.erase(ids.begin() + first);
    // destination counts positions with the moving row still in place, so it drops by one when
    // that row stood before it. Moving A in A, B, C, D to 3 leaves B, C, D and an end of 2, so A
    // goes after C.
    int end = first < destination ? destination - 1 : destination;
    std::optional<Uuid> after;
    // An end of zero leaves after empty, which stands for the front; one beyond the list means
    // after the last label.
    if (end >= 1 && end - 1 < static_cast<int>(ids.size()))
        after = ids[static_cast<std::size_t>(end - 1)];
    else if (end >= 1 && !ids.empty())
        after = ids.back();
    LabelOperations(m_model).moveLabel(moving, after, m_undoManager);
}

}
