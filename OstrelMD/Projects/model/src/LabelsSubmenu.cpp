/*
 * Builds the Labels submenu, with one item per label that toggles it on the targets and a last
 * item that asks for a new label. The marks show the state when the menu is built, whereas an
 * action fetches its targets and their state again when it is chosen. Changes go through
 * LabelOperations, so they can be undone.
 */
#include <Projects/LabelsSubmenu.h>

#include <Projects/IconSymbols.h>
#include <Projects/LabelOperations.h>

#include <AppModel/NewLabelRequest.h>

namespace ostrel {

MenuItem LabelsSubmenu::menu(AppModel& model, UndoManager* undoManager) const
{
    LabelOperations operations(model);
    // The menu may outlive the model only in a closing window; its actions then do nothing.
    auto alive = model.lifetime();
    // Captured by value, so the actions do not depend on this object. makePointers, if set, takes
    // precedence over the fixed list when an action runs.
    auto targets = [pointers = pointers, makePointers = makePointers] { return makePointers ? makePointers() : pointers; };
    std::vector<MenuItem> items;
    for (const auto& label : model.labels.get()) {
        auto item = MenuItem::button(label.name, [alive, model = &model, id = label.id, targets, undoManager] {
            if (!alive.lock())
                return;
            auto chosen = targets();
            LabelOperations labels(*model);
            std::set<Uuid> set(chosen.begin(), chosen.end());
            // Only a label that all targets have is removed. If just some have it, choosing the
            // item adds it to the rest, and a second choice takes it off all of them.
            if (labels.labelState(id, chosen) == AppModel::LabelState::all)
                labels.removeLabel(id, set, undoManager);
            else
                labels.addLabel(id, set, undoManager);
        });
        // A check mark stands for all targets and a minus for some; the marks go by pointers, not
        // makePointers.
        switch (operations.labelState(label.id, pointers)) {
        case AppModel::LabelState::all:
            item.icon = IconSymbols::iconName("checkmark");
            break;
        case AppModel::LabelState::some:
            item.icon = IconSymbols::iconName("minus");
            break;
        case AppModel::LabelState::none:
            break;
        }
        items.push_back(std::move(item));
    }
    // Without labels the divider would have nothing above it.
    if (!items.empty())
        items.push_back(MenuItem::divider());
    items.push_back(MenuItem::button("New Label\u2026", [alive, model = &model, targets] {
        if (!alive.lock())
            return;
        auto chosen = targets();
        model->newLabel.set(SheetRequest<NewLabelRequest>(
            NewLabelRequest { Uuid::random(), std::set<Uuid>(chosen.begin(), chosen.end()) }));
    }));
    return MenuItem::submenu("Labels", std::move(items));
}

}
