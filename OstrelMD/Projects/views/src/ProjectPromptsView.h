#pragma once

#include <Projects/IconTarget.h>
#include <Projects/ProjectTreeRequests.h>

#include <FileCommands/FilePickerDialog.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel {

class ProjectPrompts;
class ProjectPromptState;

struct ProjectPromptsHooks {
    std::function<void(const AddFolderRequest&, std::function<void(std::optional<Uuid>)>)> addFolder;
    std::function<void(const IconTarget&, std::function<void()>)> changeIcon;
};

// Presents what the project tree's prompt state asks for: the rename alert, the removal
// confirmation, the file dialog, and (through the window's hooks) the add-folder sheet and the
// icon picker. Each empties its field when it closes, whatever the user chose.
class ProjectPromptsView {
public:
    ProjectPromptsView(GtkWindow* window, ProjectPrompts& dialogs, ProjectPromptState& prompts, ProjectPromptsHooks hooks);
    ~ProjectPromptsView();
    ProjectPromptsView(const ProjectPromptsView&) = delete;
    ProjectPromptsView& operator=(const ProjectPromptsView&) = delete;

    // The alert or confirmation on screen, if any (for tests).
    AdwMessageDialog* dialog() const { return m_dialog; }
    FilePickerDialog* picker() const { return m_picker.get(); }

private:
    void showRename(const TreeRename& rename);
    void showRemoval(const TreeRemoval& removal);
    void showPicker(const TreePicking& picking);
    void present(AdwMessageDialog* dialog, std::function<void(const std::string& response)> answered);

    GtkWindow* m_window;
    ProjectPrompts& m_dialogs;
    ProjectPromptState& m_prompts;
    ProjectPromptsHooks m_hooks;
    AdwMessageDialog* m_dialog = nullptr;
    std::unique_ptr<FilePickerDialog> m_picker;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<Subscription> m_subscriptions;
};

}
