#pragma once

#include <Projects/ProjectTreeRows.h>

#include <ProjectKit/ProjectSummary.h>
#include <ProjectKit/TreeNode.h>

#include <optional>
#include <string>

namespace ostrel {

// One row of the project tree as the list holds it.
struct ProjectTreeEntry {
    enum class Kind { project, node, folderFile, more, empty };

    Kind kind = Kind::project;
    ProjectSummary project;
    // A node's row: the node; a file listed in a watched folder: the folder's node.
    TreeNode node;
    // A file node's row; a watched folder's label.
    std::optional<PointerRowModel> file;
    std::optional<WatchedFolderRow> folder;
    // A file listed in a watched folder: its relative path, the folder's pointer, the project.
    std::string path;
    Uuid folderPointer;
    Uuid projectID;
    // A More row: how many are held back and what choosing it selects.
    std::size_t count = 0;
    Uuid selects;

    std::string title() const
    {
        switch (kind) {
        case Kind::project:
            return project.name;
        case Kind::node:
            return node.displayTitle();
        case Kind::folderFile:
            return path;
        case Kind::more:
            return MoreRow::text(count);
        case Kind::empty:
            return "No markdown files";
        }
        return {};
    }
    bool expandable() const
    {
        return kind == Kind::project
            || (kind == Kind::node && (node.kind == TreeNode::Kind::group || node.kind == TreeNode::Kind::watchedFolder));
    }
    // Projects and nodes are chosen in the list; the other rows act on a click and are never
    // shown chosen (a listed file opens its document, a More row shows the rest).
    bool selectable() const { return kind == Kind::project || kind == Kind::node; }
    // What the row stands for among the rows of its level: a row of the same key listed again
    // keeps its place on screen.
    std::string key() const
    {
        switch (kind) {
        case Kind::project:
            return "project " + project.id.toString();
        case Kind::node:
            return "node " + node.id.toString();
        case Kind::folderFile:
            return "file " + path;
        case Kind::more:
            return "more";
        case Kind::empty:
            return "empty";
        }
        return {};
    }
    // The id kept in "library.expanded".
    Uuid expansionID() const { return kind == Kind::project ? project.id : node.id; }
};

}
