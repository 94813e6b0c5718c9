#pragma once

#include <ProjectKit/Notice.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class AppModel;
class LibraryEdits;
class MissingFiles;
class SidebarPrompts;
class UndoManager;

// The sidebar section that lists the notices about moved, trashed and missing documents and
// vanished folders, with its options menu and each row's menu. Main thread only.
class MovedAndMissingSection {
public:
    struct MenuItem {
        enum class Action { locateAll, removeAllMissing, clearAll, locate, relink, removeFromProject,
            removeFromLibrary, clear, divider };
        Action action;
        std::string title;
        bool enabled = true;
        // For removeFromProject: the project's name.
        std::string project;
        friend bool operator==(const MenuItem&, const MenuItem&) = default;
    };

    MovedAndMissingSection(AppModel& model, MissingFiles& missing, LibraryEdits& edits, SidebarPrompts& prompts)
        : m_model(model)
        , m_missing(missing)
        , m_edits(edits)
        , m_prompts(prompts)
    {
    }

    // The section (header included) shows only while there are notices.
    bool isVisible() const;
    // Every notice counts, whatever its kind.
    std::size_t count() const;
    std::vector<MenuItem> optionsMenu() const;
    std::vector<std::string> projectNames(const Notice& notice) const;
    std::vector<MenuItem> rowMenu(const Notice& notice) const;
    // Carries out an item of either menu.
    void activate(const MenuItem& item, const std::optional<Notice>& notice, UndoManager* undo);

    void dismiss(const Notice& notice);
    void clearAll();

    // The row's icon name, and whether it takes the warning colour.
    static std::string symbol(Notice::Kind kind);
    static bool isWarning(Notice::Kind kind);
    // The relative time of the notice, then " · " and the projects when there are any.
    static std::string detail(const Notice& notice, const std::vector<std::string>& projects,
        std::chrono::system_clock::time_point now);
    static std::string accessibleLabel(const Notice& notice, std::string_view message, std::string_view detail);

private:
    AppModel& m_model;
    MissingFiles& m_missing;
    LibraryEdits& m_edits;
    SidebarPrompts& m_prompts;
};

}
