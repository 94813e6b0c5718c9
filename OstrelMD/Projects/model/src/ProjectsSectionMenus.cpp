/*
 * Builds the context menus for projects, groups, files, watched folders and files listed inside a
 * watched folder. Groups, file nodes and folder nodes share moveControls; the rest is added per
 * kind, depending on the pointer, known path and state at build time. Actions run later: they
 * capture this with copies of the values they need, so the section must outlive the menu, but the
 * node passed in need not. Many actions just post a request in m_prompts; others change the model
 * or call an optional hook.
 */
#include <Projects/ProjectsSection.h>

#include <PlatformKit/FileDisplayText.h>

#include <MovedAndMissing/SidebarPrompts.h>

namespace ostrel {

namespace {

// Two spaces per level, so depth 2 gives four. A negative depth is clamped before the cast, which
// would otherwise turn it into a huge unsigned length.
std::string indented(const std::string& title, int depth)
{
    return std::string(static_cast<std::size_t>(std::max(depth, 0)) * 2, ' ') + title;
}

}

std::vector<MenuItem> ProjectsSection::projectMenu(const ProjectSummary& project)
{
    Place place { project.id, std::nullopt };
    return {
        MenuItem::button("Add Files\u2026", [this, place] { m_prompts.picking.set(Picking::add(place)); }),
        MenuItem::button("Add Folder\u2026", [this, place] { m_prompts.picking.set(Picking::folder(place)); }),
        MenuItem::button("New Group", [this, id = project.id] { newGroup(id, std::nullopt); }),
        MenuItem::button("Rename\u2026",
            [this, project] { m_prompts.startRenaming(project.id, Rename::Target::project, std::nullopt, project.name); }),
        MenuItem::button("Change Icon\u2026", [this, project] { m_prompts.changingIcon.set(IconTarget(project)); }),
        MenuItem::divider(),
        MenuItem::button("Remove Project", [this, project] { removeProject(project); }),
    };
}

std::vector<MenuItem> ProjectsSection::moveControls(const TreeNode& node)
{
    std::vector<MenuItem> moveTo;
    // The last argument is true only for a node inside a group: one already at the top has nowhere
    // to go.
    moveTo.push_back(MenuItem::button(
        "Top of Project", [this, node] { m_model.moveNode(node, std::optional<Uuid>(), m_undoManager); },
        node.parentID.has_value()));
    for (const auto& choice : m_model.groupChoices(node)) {
        // Copied out as a plain id because choice ends with the loop and the lambda runs later.
        // The entry for the node's current parent gets false as its last argument.
        auto group = choice.group.id;
        moveTo.push_back(MenuItem::button(
            indented(choice.group.displayTitle(), choice.depth),
            [this, node, group] { m_model.moveNode(node, std::optional<Uuid>(group), m_undoManager); },
            node.parentID != group));
    }
    return {
        MenuItem::button("Move Up", [this, id = node.id] { m_model.moveNode(id, -1, m_undoManager); }),
        MenuItem::button("Move Down", [this, id = node.id] { m_model.moveNode(id, +1, m_undoManager); }),
        MenuItem::submenu("Move To", std::move(moveTo)),
    };
}

std::vector<MenuItem> ProjectsSection::groupMenu(const TreeNode& group)
{
    auto items = moveControls(group);
    // The group itself is the parent here, so added files, folders and new groups land inside it,
    // not beside it.
    Place place { group.projectID, group.id };
    items.push_back(MenuItem::divider());
    items.push_back(MenuItem::button("Add Files\u2026", [this, place] { m_prompts.picking.set(Picking::add(place)); }));
    items.push_back(MenuItem::button("Add Folder\u2026", [this, place] { m_prompts.picking.set(Picking::folder(place)); }));
    items.push_back(MenuItem::button("New Group", [this, place] { newGroup(place.project, place.parent); }));
    // Both the stored title, which may be absent, and the text to start editing are passed; an
    // untitled group starts with empty text.
    items.push_back(MenuItem::button("Rename\u2026", [this, group] {
        m_prompts.startRenaming(group.id, Rename::Target::node, group.title, group.title.value_or(""));
    }));
    items.push_back(MenuItem::divider());
    items.push_back(MenuItem::button("Change Icon\u2026", [this, group] { m_prompts.changingIcon.set(IconTarget(group)); }));
    items.push_back(MenuItem::button("Remove from Project", [this, group] { removeGroup(group); }));
    return items;
}

std::vector<MenuItem> ProjectsSection::fileMenu(const TreeNode& file)
{
    auto items = moveControls(file);
    items.push_back(MenuItem::divider());
    // Without a pointer there is no document to open, label or locate, so just the move, icon and
    // remove items are offered.
    if (file.pointerID) {
        Uuid pointer = *file.pointerID;
        // Path and state are read once, when the menu is built; later model changes do not alter a
        // menu already made.
        std::optional<std::string> path;
        if (auto found = m_model.paths.get().find(pointer); found != m_model.paths.get().end())
            path = found->second;
        std::optional<PointerState> state;
        if (auto found = m_model.states.get().find(pointer); found != m_model.states.get().end())
            state = found->second;
        items.push_back(MenuItem::button("Open", [this, pointer] { m_selection.set(pointer); }));
        items.push_back(MenuItem::button("Open in New Window", [this, pointer] {
            if (m_hooks.openWindow)
                m_hooks.openWindow(pointer);
        }));
        items.push_back(MenuItem::divider());
        items.push_back(MenuItem::button("Rename in Project\u2026", [this, file] {
            m_prompts.startRenaming(file.id, Rename::Target::node, file.title, file.displayTitle());
        }));
        // The pointer is already known here, so the hook gets no function to resolve one, unlike
        // in folderFileMenu.
        if (m_hooks.labelsSubmenu)
            items.push_back(m_hooks.labelsSubmenu({ pointer }, {}));
        // An unknown state compares unequal to both values, so it does not count as unreachable.
        bool unreachable = state == PointerState::missing || state == PointerState::accessNeeded;
        items.push_back(MenuItem::button(
            "Show in Files", [this, path] {
                if (path && m_hooks.reveal)
                    m_hooks.reveal(*path);
            },
            path.has_value() && !unreachable));
        // Copying needs only a known path, so it stays available for a missing file.
        items.push_back(MenuItem::button(
            "Copy Path", [this, path] {
                if (path && m_hooks.copyText)
                    m_hooks.copyText(fileDisplayText(*path));
            },
            path.has_value()));
        if (state == PointerState::missing) {
            // The last part of the known path names the file to look for, so /notes/a.md gives
            // a.md; the display title serves when no path is known.
            std::string name = path ? std::filesystem::path(*path).filename().string() : file.displayTitle();
            items.push_back(MenuItem::button("Locate\u2026",
                [this, pointer, name] { m_prompts.shared().setLocating(LocateRequest { pointer, name }); }));
        } else {
            items.push_back(MenuItem::button("Relink\u2026", [this, pointer] { m_prompts.picking.set(Picking::relink(pointer)); }));
        }
        items.push_back(MenuItem::divider());
    }
    items.push_back(MenuItem::button("Change Icon\u2026", [this, file] { m_prompts.changingIcon.set(IconTarget(file)); }));
    items.push_back(MenuItem::button("Remove from Project", [this, id = file.id] { m_model.removeFromProject(id, m_undoManager); }));
    return items;
}

std::vector<MenuItem> ProjectsSection::folderMenu(const TreeNode& folder)
{
    auto items = moveControls(folder);
    items.push_back(MenuItem::divider());
    if (folder.pointerID) {
        if (auto found = m_model.paths.get().find(*folder.pointerID); found != m_model.paths.get().end()) {
            std::string path = found->second;
            items.push_back(MenuItem::button("Show in Files", [this, path] {
                if (m_hooks.reveal)
                    m_hooks.reveal(path);
            }));
            items.push_back(MenuItem::button("Copy Path", [this, path] {
                if (m_hooks.copyText)
                    m_hooks.copyText(path);
            }));
            // Added inside the path check, so a folder without a path does not get two dividers in
            // a row.
            items.push_back(MenuItem::divider());
        }
    }
    items.push_back(MenuItem::button("Rename in Project\u2026", [this, folder] {
        m_prompts.startRenaming(folder.id, Rename::Target::node, folder.title, folder.displayTitle());
    }));
    items.push_back(MenuItem::button("Change Icon\u2026", [this, folder] { m_prompts.changingIcon.set(IconTarget(folder)); }));
    items.push_back(MenuItem::button("Remove from Project", [this, id = folder.id] { m_model.removeFromProject(id, m_undoManager); }));
    return items;
}

// A listed file comes as a path, not a tree node, so there are no move, rename or remove items,
// and its pointer is looked up from path and folder.
std::vector<MenuItem> ProjectsSection::folderFileMenu(const std::string& path, const Uuid& folder, const Uuid& project)
{
    std::vector<MenuItem> items;
    items.push_back(MenuItem::button("Open", [this, path, folder] { openFolderFile(path, folder); }));
    items.push_back(MenuItem::button("Open in New Window", [this, path, folder] {
        // Resolved on click, not while building, because it asks the store; a failure is logged
        // and opens nothing.
        if (auto pointer = resolveFolderFile(path, folder); pointer && m_hooks.openWindow)
            m_hooks.openWindow(*pointer);
    }));
    if (m_hooks.labelsSubmenu) {
        // existing comes from the loaded paths; the function passed beside it asks the store only
        // when the hook calls it, and gives an empty list on failure.
        std::vector<Uuid> existing;
        if (auto pointer = existingFolderFilePointer(path, folder))
            existing.push_back(*pointer);
        items.push_back(m_hooks.labelsSubmenu(existing, [this, path, folder] {
            auto pointer = resolveFolderFile(path, folder);
            return pointer ? std::vector<Uuid> { *pointer } : std::vector<Uuid> {};
        }));
    }
    std::vector<MenuItem> pin;
    pin.push_back(MenuItem::button("Top of Project",
        [this, path, folder, project] { pinFolderFile(path, folder, project, std::nullopt); }));
    // appendGroups starts at the project's top level with depth 0, and each choice's depth sets
    // its indent.
    std::vector<AppModel::GroupChoice> groups;
    m_model.appendGroups(std::nullopt, 0, project, groups);
    for (const auto& choice : groups) {
        auto group = choice.group.id;
        pin.push_back(MenuItem::button(indented(choice.group.displayTitle(), choice.depth),
            [this, path, folder, project, group] { pinFolderFile(path, folder, project, group); }));
    }
    items.push_back(MenuItem::submenu("Pin to Group", std::move(pin)));
    if (auto found = m_model.paths.get().find(folder); found != m_model.paths.get().end()) {
        std::string full = (std::filesystem::path(found->second) / path).string();
        items.push_back(MenuItem::button("Copy Path", [this, full] {
            if (m_hooks.copyText)
                m_hooks.copyText(full);
        }));
    }
    return items;
}

}
