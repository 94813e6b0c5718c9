#pragma once

#include <Projects/IconTarget.h>
#include <Projects/ProjectTreeRequests.h>

#include <PlatformKit/Observable.h>

#include <optional>
#include <string>

namespace ostrel {

class SidebarPrompts;

// The prompts the project tree's menus, rows and drops ask for, waiting to be shown by the
// sidebar's prompt dialogs, which empty a field when its dialog closes. One per sidebar,
// beside the window's shared SidebarPrompts (locate requests, removals from the library).
// Each field tells only its own observers: `renameText` and `picking` when the value changes,
// the other requests on every write, so that asking twice shows the dialog again.
class ProjectPromptState {
public:
    explicit ProjectPromptState(SidebarPrompts& shared)
        : m_shared(shared)
    {
    }
    ProjectPromptState(const ProjectPromptState&) = delete;
    ProjectPromptState& operator=(const ProjectPromptState&) = delete;

    Observable<std::optional<TreeRename>> renaming { std::nullopt, NotifyOn::everyWrite };
    Observable<std::string> renameText { std::string(), NotifyOn::change };
    Observable<std::optional<TreeRemoval>> removing { std::nullopt, NotifyOn::everyWrite };
    Observable<std::optional<TreePicking>> picking { std::nullopt, NotifyOn::change };
    Observable<std::optional<AddFolderRequest>> folderChoice { std::nullopt, NotifyOn::everyWrite };
    Observable<std::optional<IconTarget>> changingIcon { std::nullopt, NotifyOn::everyWrite };

    // Opens the rename alert: the text first, then the request.
    void startRenaming(const Uuid& id, TreeRename::Target target, std::optional<std::string> old, std::string text)
    {
        renameText.set(std::move(text));
        renaming.set(TreeRename { id, target, std::move(old) });
    }

    SidebarPrompts& shared() const { return m_shared; }

private:
    SidebarPrompts& m_shared;
};

}
