#pragma once

#include <Projects/FolderGrantsList.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/GObjectPtr.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace ostrel {

// The folder-access list of the settings' Files pane: granted folders with their usage, and
// buttons to grant a folder and to withdraw an unused grant. Loads when built and after each
// change made here. The model outlives it.
class FolderGrantsPane {
public:
    // Asks the user for one folder and calls back with it (none when cancelled). The default
    // opens the desktop's folder chooser.
    using ChooseFolder = std::function<void(GtkWidget* anchor, std::function<void(std::optional<std::filesystem::path>)>)>;

    explicit FolderGrantsPane(AppModel& model, ChooseFolder chooseFolder = {});
    ~FolderGrantsPane();
    FolderGrantsPane(const FolderGrantsPane&) = delete;
    FolderGrantsPane& operator=(const FolderGrantsPane&) = delete;

    GtkWidget* widget() const { return m_root.get(); }
    FolderGrantsList& list() { return m_list; }
    GtkListBox* rows() const { return GTK_LIST_BOX(m_rows); }
    GtkWidget* addButton() const { return m_add; }
    GtkWidget* removeButton() const { return m_remove; }
    // Reads the grants again.
    void reload();

private:
    void rebuild();
    void refreshButtons();

    FolderGrantsList m_list;
    ChooseFolder m_chooseFolder;
    GObjectPtr<GtkWidget> m_root;
    GtkWidget* m_rows = nullptr;
    GtkWidget* m_empty = nullptr;
    GtkWidget* m_add = nullptr;
    GtkWidget* m_remove = nullptr;
    bool m_rebuilding = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
