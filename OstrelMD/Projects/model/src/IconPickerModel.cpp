/*
 * Holds the icon choice for one target while it is being edited, and saves it on request. The
 * choice starts as the target's stored icon, and an empty choice makes the preview fall back to
 * the automatic symbol. Projects and labels are saved through calls that take the undo manager
 * along, while a tree node is written to the store and made undoable here.
 */
#include <Projects/IconPickerModel.h>

#include <Projects/LabelOperations.h>

#include <PlatformKit/UndoManager.h>

namespace ostrel {

// chosen reads target before m_target moves from it, so chosen must stay declared ahead of
// m_target in the class.
IconPickerModel::IconPickerModel(AppModel& model, IconTarget target)
    : chosen(target.storedIcon())
    , m_model(model)
    , m_target(std::move(target))
{
}

std::string IconPickerModel::title() const
{
    return "Icon for \u201C" + m_target.name() + "\u201D";
}

std::string IconPickerModel::previewSymbol() const
{
    return chosen.value_or(m_target.automaticSymbol());
}

std::string IconPickerModel::automaticNote() const
{
    return m_target.node() ? "Its usual icon" : "From the name";
}

std::string IconPickerModel::tooltip(const IconEntry& entry)
{
    std::string text;
    // At most four keywords are joined: an entry with six shows its first four.
    for (std::size_t index = 0; index < entry.keywords.size() && index < 4; ++index) {
        if (index > 0)
            text += ", ";
        text += entry.keywords[index];
    }
    return text;
}

void IconPickerModel::applyChoice(UndoManager* undoManager) const
{
    if (const auto* project = m_target.project()) {
        m_model.changeProjectIcon(project->id, chosen, undoManager);
        return;
    }
    if (const auto* label = m_target.label()) {
        LabelOperations(m_model).setLabelIcon(label->id, chosen, undoManager);
        return;
    }
    // Neither a project nor a label, so the target has to hold a node here.
    const TreeNode& node = *m_target.node();
    try {
        m_model.store().setNodeIcon(node.id, chosen);
    } catch (const std::exception& error) {
        m_log.error("Library change failed: %{public}s", error.what());
        return;
    }
    m_model.reloadProjects();
    if (!undoManager)
        return;
    // The step may run after the model is gone, so it checks the lifetime before it touches the
    // raw pointer.
    undoManager->registerUndo([alive = m_model.lifetime(), model = &m_model, id = node.id, previous = node.icon,
                                  chosen = chosen, undoManager] {
        if (alive.lock())
            model->changeGroupIcon(id, previous, chosen, undoManager);
    });
    undoManager->setActionName("Change Icon");
}

}
