#pragma once

#include <AppModel/AppModel.h>
#include <PlatformKit/Logger.h>
#include <ProjectKit/FolderGrant.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// The granted folders of the settings' Files pane: how the library uses each, granting a
// further folder, and withdrawing a grant nothing uses. Read from the store when shown and
// after each change made here. Main thread only.
class FolderGrantsList {
public:
    static constexpr const char* emptyText = "No folders yet";
    static constexpr const char* addHelp = "Add a folder Ostrel MD can open";
    static constexpr const char* removeHelp = "Remove the selected folder";
    static constexpr const char* inUseHelp = "Files in your library open through this folder.";

    explicit FolderGrantsList(AppModel& model)
        : m_model(model)
    {
    }

    const std::vector<FolderGrant>& grants() const { return m_grants; }
    const std::optional<Uuid>& selected() const { return m_selected; }
    void select(std::optional<Uuid> grant) { m_selected = std::move(grant); }

    // "Watched in a project. Used by 3 files", "Used by 1 file", "Not used by any file".
    static std::string usageLine(const FolderGrant& grant);
    // The path with "~" for the home folder.
    std::string shownPath(const FolderGrant& grant) const;

    // Reads the grants (none when the store fails); drops a selection that is gone.
    void load();
    // Grants the folder and, when that worked, checks the whole library again; then loads.
    // A refusal is logged ("Folder not granted: ...").
    void add(const std::filesystem::path& folder);
    bool canRemove() const;
    std::string removeHelpText() const;
    // Withdraws the selected grant; a refusal is logged ("Folder kept: ..."); then loads.
    void removeSelected();

private:
    const FolderGrant* selectedGrant() const;

    AppModel& m_model;
    std::vector<FolderGrant> m_grants;
    std::optional<Uuid> m_selected;
    Logger m_log { LogCategory::app };
};

}
