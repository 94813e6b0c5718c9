#pragma once

#include <Projects/LibraryMenuPrompts.h>

#include <FileCommands/FilePickerDialog.h>

#include <adwaita.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace ostrel {

// The document list's dialogs that its menu asks for: "Rename in Project" for a document's
// entry and the relink file dialog (confirmed with "Relink"). Main thread; the window and the
// prompts' model outlive it.
class LibraryMenuPromptsView {
public:
    LibraryMenuPromptsView(GtkWindow* window, LibraryMenuPrompts& prompts);
    ~LibraryMenuPromptsView();
    LibraryMenuPromptsView(const LibraryMenuPromptsView&) = delete;
    LibraryMenuPromptsView& operator=(const LibraryMenuPromptsView&) = delete;

    // Opens the alert with the entry's shown title in its field.
    void renameInProject(const TreeNode& node);
    // Opens the file dialog in `folder` (none: the system's choice); the first file chosen
    // relinks the document.
    void relink(const Uuid& pointer, const std::optional<std::filesystem::path>& folder);

    AdwMessageDialog* dialog() const { return m_dialog; }
    GtkEntry* renameField() const { return m_field; }
    FilePickerDialog* picker() const { return m_picker.get(); }

private:
    GtkWindow* m_window;
    LibraryMenuPrompts& m_prompts;
    AdwMessageDialog* m_dialog = nullptr;
    GtkEntry* m_field = nullptr;
    std::unique_ptr<FilePickerDialog> m_picker;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
