/*
 * Gives tests a project tree without widgets, and helpers to read and run its menus as text. The
 * fixture joins the section and its dialogs to one model, selection, prompt state and undo
 * manager, so a request made through the section can be answered through the dialogs. Calls to the
 * desktop are recorded in vectors instead of carried out. A menu can be compared whole with
 * shown(), and an item run with choose(), both naming submenu items by the same path.
 */
#pragma once

#include "../../AppModel/tests/LibraryEditTestSupport.h"

#include <Projects/ProjectPrompts.h>
#include <Projects/ProjectsSection.h>

#include <MovedAndMissing/SidebarPrompts.h>
#include <PlatformKit/Observable.h>

#include <string>
#include <vector>

namespace ostrel::testing {

// A window's project tree over a library on disk: the section, its prompts and dialogs'
// actions, with the window's selection, undo manager and what the desktop was asked to do.
class ProjectTreeTest : public LibraryEditTest {
protected:
    // The hooks hold `this` and append to the vectors below, so a test reads there what the
    // section asked for. The labels submenu is left empty.
    ProjectTreeTest()
        : section(model, &undo, services.settings, selection, prompts,
              ProjectsSectionHooks {
                  .openWindow = [this](const Uuid& pointer) { opened.push_back(pointer); },
                  .copyText = [this](const std::string& text) { copied.push_back(text); },
                  .reveal = [this](const std::string& path) { revealed.push_back(path); },
                  .labelsSubmenu = {},
              })
        , dialogs(model, &undo, services.settings, selection, prompts)
    {
    }

    // A file in the project (at `parent`), given back as its node.
    TreeNode fileNode(const std::string& name, const Uuid& project, const std::optional<Uuid>& parent = std::nullopt)
    {
        model.addFiles({ { file(name), std::nullopt } }, project, parent, nullptr);
        // Nodes are matched by displayed title and the first match wins, so a name already used
        // beside it may return the older node.
        for (const auto& node : store->children(parent, project)) {
            if (node.displayTitle() == name)
                return node;
        }
        // The failure is recorded but the test runs on with a default node, which has no pointer
        // id to dereference.
        ADD_FAILURE() << "no node " << name;
        return {};
    }

    TreeNode node(const Uuid& id)
    {
        // Looks up where the node lies now and reads it afresh among its siblings. The result is a
        // copy, so call again after a change.
        auto place = store->place(id);
        for (const auto& child : store->children(place.parent, place.project)) {
            if (child.id == id)
                return child;
        }
        ADD_FAILURE() << "no node";
        return {};
    }

    std::string expandedSetting() { return services.settings.stringValue("library.expanded", ""); }

    // Members are built in the order they are declared: these come ahead of `section` and
    // `dialogs`, whose constructors are given them. Likewise `shared` precedes `prompts`.
    Observable<std::optional<Uuid>> selection;
    SidebarPrompts shared;
    ProjectPromptState prompts { shared };
    std::vector<Uuid> opened;
    std::vector<std::string> copied;
    std::vector<std::string> revealed;
    ProjectsSection section;
    ProjectPrompts dialogs;
};

// Titles and enabled states of a menu, submenus flattened as "Parent > Child".
struct ShownItem {
    std::string title;
    bool enabled;
    friend bool operator==(const ShownItem&, const ShownItem&) = default;
};

// Walks depth first, a submenu's own entry ahead of its children. A submenu "Move" holding "Book"
// gives "Move" and then "Move > Book"; a divider becomes a dash that counts as enabled.
inline void flatten(const std::vector<MenuItem>& items, const std::string& prefix, std::vector<ShownItem>& out)
{
    for (const auto& item : items) {
        if (item.kind == MenuItem::Kind::divider) {
            out.push_back({ prefix + "—", true });
            continue;
        }
        out.push_back({ prefix + item.title, item.enabled });
        if (item.kind == MenuItem::Kind::submenu)
            flatten(item.children, prefix + item.title + " > ", out);
    }
}

inline std::vector<ShownItem> shown(const std::vector<MenuItem>& items)
{
    std::vector<ShownItem> out;
    flatten(items, "", out);
    return out;
}

// Runs the action of the item with this title (submenus as "Parent > Child").
inline void choose(const std::vector<MenuItem>& items, const std::string& path)
{
    // Splits at the first separator and leaves the rest to the recursion: "A > B > C" enters
    // submenu A with "B > C". A title that itself contains " > " cannot be named this way.
    auto split = path.find(" > ");
    for (const auto& item : items) {
        if (split != std::string::npos && item.kind == MenuItem::Kind::submenu && item.title == path.substr(0, split))
            return choose(item.children, path.substr(split + 3));
        // An item without an action is passed over, so a submenu's own title or a divider ends in
        // the failure below.
        if (split == std::string::npos && item.title == path && item.action) {
            item.action();
            return;
        }
    }
    ADD_FAILURE() << "no item " << path;
}

// GoogleTest finds this by its name and argument types, and prints items readably when two menus
// differ.
inline void PrintTo(const ShownItem& item, std::ostream* os) { *os << item.title << (item.enabled ? "" : " (disabled)"); }

}
