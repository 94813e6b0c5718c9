#pragma once

#include <Projects/AddFolderRequest.h>

#include <PlatformKit/Uuid.h>

#include <filesystem>
#include <optional>
#include <string>

namespace ostrel {

// Where something is added inside a project: a group, or the top level (no parent).
struct TreePlace {
    Uuid project;
    std::optional<Uuid> parent;
    friend bool operator==(const TreePlace&, const TreePlace&) = default;

    // The same place as the add-folder sheet takes it.
    AddFolderRequest::Place sheetPlace() const { return { project, parent }; }
};

// A pending file dialog of the project tree.
struct TreePicking {
    enum class Kind { add, folder, relink };
    Kind kind = Kind::add;
    // For add and folder.
    std::optional<TreePlace> place;
    // For relink: the document pointer.
    std::optional<Uuid> pointer;

    static TreePicking add(TreePlace place) { return { Kind::add, place, std::nullopt }; }
    static TreePicking folder(TreePlace place) { return { Kind::folder, place, std::nullopt }; }
    static TreePicking relink(const Uuid& pointer) { return { Kind::relink, std::nullopt, pointer }; }
    friend bool operator==(const TreePicking&, const TreePicking&) = default;
};

// A project, or a group with contents, to remove once the user confirms.
struct TreeRemoval {
    enum class Target { project, node };
    Uuid id;
    Target target = Target::project;
    // The project's name, or the group's stored title ("Group" without one).
    std::string name;
    // A project's top-level nodes, or every node below a group.
    std::int64_t count = 0;
    friend bool operator==(const TreeRemoval&, const TreeRemoval&) = default;
};

// A rename in progress. For a node, `old` is its stored title before the rename.
struct TreeRename {
    enum class Target { project, node };
    Uuid id;
    Target target = Target::project;
    std::optional<std::string> old;
    friend bool operator==(const TreeRename&, const TreeRename&) = default;
};

}
