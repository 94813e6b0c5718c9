/*
 * Builds the texts for confirming a label's deletion, and carries out a rename or deletion once
 * the user has settled it.
 */
#include <Projects/LabelPrompts.h>

#include <Projects/LabelOperations.h>

namespace ostrel {

std::string LabelPrompts::deletionTitle(const std::string& name)
{
    return "Delete label \u201C" + name + "\u201D?";
}

std::string LabelPrompts::deletionMessage(std::int64_t count)
{
    // Only a count of one is singular; zero gives "0 files".
    std::string files = count == 1 ? std::string("1 file") : std::to_string(count) + " files";
    return "It comes off " + files + ". No file changes.";
}

void LabelPrompts::commitRename(AppModel& model, const Uuid& label, const std::string& typed, UndoManager* undoManager)
{
    LabelOperations labels(model);
    // The label itself is excepted, so changing just the case of its name is allowed. An unusable
    // name ends the rename without any change.
    if (!labels.canUseLabelName(typed, label))
        return;
    labels.renameLabel(label, typed, undoManager);
}

void LabelPrompts::commitDeletion(AppModel& model, const Uuid& label, UndoManager* undoManager)
{
    LabelOperations(model).deleteLabel(label, undoManager);
}

}
