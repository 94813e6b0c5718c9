#pragma once

#include <Projects/ShownLabel.h>
#include <Projects/TintChoice.h>

#include <AppModel/AppModel.h>
#include <AppModel/LibraryDocument.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/Uuid.h>
#include <ProjectKit/LabelSnapshot.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

class UndoManager;

// The label side of the application model: what a document shows, which documents pass a label
// filter, how a label applies to a selection, and the edits of labels and their assignments
// with undo. A light handle over the model; make one wherever needed. Main thread only.
//
// Every edit goes through the library store. A refused edit is logged ("Library change failed:
// ...") and changes nothing else; a successful one reloads `labels` and `labelsByPointer`,
// raises `labelsRevision` and, with an undo manager, registers its undo under the action name
// the Edit menu shows. Undo closures hold the model weakly.
class LabelOperations {
public:
    using LabelState = AppModel::LabelState;

    explicit LabelOperations(AppModel& model)
        : m_model(model)
    {
    }

    // Library labels first, in catalogue order; then the front-matter tags that are not already
    // shown, in the file's order. A tag naming a label (ignoring case) takes its name and tint.
    std::vector<ShownLabel> shownLabels(const Uuid& pointer) const;
    // The library labels of the document and the labels its tags name; empty without a pointer.
    std::set<Uuid> labelIDs(const LibraryDocument& document) const;
    // The first label whose name equals the tag ignoring case.
    std::optional<Uuid> labelID(const std::string& matchingTag) const;
    // The documents carrying every label of the set, in their order; all for an empty set.
    std::vector<LibraryDocument> documents(const std::vector<LibraryDocument>& documents, const std::set<Uuid>& withAllLabels) const;
    // From library assignments only; repeats in the list count.
    LabelState labelState(const Uuid& label, const std::vector<Uuid>& pointers) const;
    // False for a blank name or one another label has (ignoring case).
    bool canUseLabelName(const std::string& name, const std::optional<Uuid>& except) const;
    std::optional<Uuid> pointerID(const LibraryDocument& document) const { return m_model.pointerID(document); }
    // Home documents per label, cached until the trees, folders or labels change. A label that
    // no document carries has no entry.
    const std::unordered_map<Uuid, std::int64_t>& labelCounts() const;

    // The new label's id ("New Label"); none when the store refused.
    std::optional<Uuid> createLabel(const std::string& named, TintChoice tint, const std::vector<Uuid>& assigningTo,
        UndoManager* undoManager);
    void renameLabel(const Uuid& label, const std::string& to, UndoManager* undoManager);
    // None clears the icon ("Change Icon").
    void setLabelIcon(const Uuid& label, const std::optional<std::string>& to, UndoManager* undoManager);
    void setLabelTint(const Uuid& label, TintChoice to, UndoManager* undoManager);
    // Places the label after `after` (none: first) ("Move Label").
    void moveLabel(const Uuid& label, const std::optional<Uuid>& after, UndoManager* undoManager);
    // Removes the label and its assignments ("Delete Label"); undoing offers no redo.
    void deleteLabel(const Uuid& label, UndoManager* undoManager);
    // Puts the label on the pointers ("Add Label"); the undo touches only those newly labelled.
    void addLabel(const Uuid& label, const std::set<Uuid>& to, UndoManager* undoManager);
    // Takes the label off the pointers ("Remove Label"); the undo touches only those it was on.
    void removeLabel(const Uuid& label, const std::set<Uuid>& from, UndoManager* undoManager);
    // The undo of a deletion: the label with its id, tint, icon, place and assignments.
    void restoreLabel(const LabelSnapshot& snapshot);
    // The undo of a removal.
    void reassignLabel(const Uuid& label, const std::set<Uuid>& to, UndoManager* undoManager);

    // Reloads the labels and their assignments from the store (empty when a read fails).
    void reloadLabels();

private:
    const LabelSummary* find(const Uuid& label) const;
    // A file of a watched folder gets its pointer from the store only when it is labelled;
    // the model's paths then learn of it, or the label would not find the file by its path.
    void learnPointers(const std::set<Uuid>& pointers);
    void logFailure(const std::exception& error) const;
    void registerUndo(UndoManager* undoManager, std::function<void(LabelOperations&)> action, const char* name);

    AppModel& m_model;
    Logger m_log { LogCategory::app };
};

}
