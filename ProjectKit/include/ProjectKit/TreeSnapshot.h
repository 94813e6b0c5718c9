#pragma once

#include <ProjectKit/LibraryRecords.h>
#include <PlatformKit/Uuid.h>

#include <optional>
#include <vector>

namespace ostrel {

// What a removal took away from the projects, given back to restore it.
struct TreeSnapshot {
    // The rows as they were stored, so a restore writes them back unchanged.
    using Project = ProjectRecord;
    using Node = NodeRecord;

    std::optional<Project> project;
    // In removal order: for a removed subtree its top node first.
    std::vector<Node> nodes;

    std::optional<Uuid> projectID() const;
    // The top node of a node-only snapshot; empty for a project snapshot.
    std::optional<Uuid> firstNodeID() const;
};

}
