#pragma once

#include <PlatformKit/Clock.h>
#include <PlatformKit/Uuid.h>
#include <ProjectKit/TreeNode.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class AppModel;
class UndoManager;

// What the document list's prompts do once answered: renaming a document's entry in its
// project, making a project from the chosen documents, and relinking.
// Main thread only.
class LibraryMenuPrompts {
public:
    LibraryMenuPrompts(AppModel& model, UndoManager* undoManager)
        : m_model(model)
        , m_undoManager(undoManager)
    {
    }

    static constexpr const char* renameTitle = "Rename in Project";
    static constexpr const char* relinkButton = "Relink";

    // The typed title, trimmed; blanks only change nothing. Only the entry's title changes
    // ("Rename"; undone to the former title, or to none so it shows its file name again).
    void renameInProject(const TreeNode& node, const std::string& typed);
    // A new project holding `pointers` and then `pointer`, at its top level, in that order.
    // Nothing is added when the project cannot be made.
    std::optional<Uuid> createProject(const std::string& name, const std::vector<Uuid>& pointers,
        const std::optional<Uuid>& pointer);
    // The first picked file only.
    // A refused relink gives the message to show.
    std::optional<std::string> relinkPicked(const Uuid& pointer, const std::vector<std::filesystem::path>& urls);

private:
    AppModel& m_model;
    UndoManager* m_undoManager;
};

}
