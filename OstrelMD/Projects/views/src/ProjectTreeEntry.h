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
    // The id kept in "library.expanded".
    Uuid expansionID() const { return kind == Kind::project ? project.id : node.id; }
    // Whether the other entry stands for the same row, made anew for the tree's next state.
    bool sameRow(const ProjectTreeEntry& other) const
    {
        if (kind != other.kind)
            return false;
        switch (kind) {
        case Kind::project:
            return project.id == other.project.id;
        case Kind::node:
            return node.id == other.node.id;
        case Kind::folderFile:
            return path == other.path && folderPointer == other.folderPointer && projectID == other.projectID;
        case Kind::more:
            return selects == other.selects;
        case Kind::empty:
            return false;
        }
        return false;
    }
};

}
