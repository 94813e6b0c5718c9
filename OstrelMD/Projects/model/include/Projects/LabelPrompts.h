#pragma once

#include <AppModel/AppModel.h>
#include <PlatformKit/Uuid.h>

#include <cstdint>
#include <string>

namespace ostrel {

class UndoManager;

// The label rename alert and the deletion confirmation that the Labels section's row menus ask
// the sidebar for: their texts and what confirming them does.
struct LabelPrompts {
    static constexpr const char* renameTitle = "Rename Label";
    static constexpr const char* renameMessage = "Another label with the same name keeps its own.";
    static constexpr const char* renameButton = "Rename";
    static constexpr const char* deleteButton = "Delete Label";

    // "Delete label “{name}”?"
    static std::string deletionTitle(const std::string& name);
    // "It comes off 1 file. No file changes." / "It comes off {count} files. No file changes."
    static std::string deletionMessage(std::int64_t count);

    // Renames the label to the text as typed, unless it is blank or another label has it.
    static void commitRename(AppModel& model, const Uuid& label, const std::string& typed, UndoManager* undoManager);
    static void commitDeletion(AppModel& model, const Uuid& label, UndoManager* undoManager);
};

}
