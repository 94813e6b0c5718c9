#pragma once

#include <ProjectKit/LibraryDate.h>
#include <PlatformKit/Uuid.h>

#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// What a removal took away from the projects, given back to restore it.
struct TreeSnapshot {
    struct Project {
        Uuid id;
        std::string name;
        double sortKey = 0;
        LibraryDate createdAt;
        std::optional<std::string> icon;
        std::optional<std::string> tint;
    };
    struct Node {
        Uuid id;
        Uuid projectId;
        std::optional<Uuid> parentId;
        double sortKey = 0;
        // The stored kind text, unchanged.
        std::string kind;
        std::optional<std::string> title;
        std::optional<Uuid> pointerId;
        std::optional<std::string> icon;
    };

    std::optional<Project> project;
    // In removal order: for a removed subtree its top node first.
    std::vector<Node> nodes;

    std::optional<Uuid> projectID() const;
    // The top node of a node-only snapshot; empty for a project snapshot.
    std::optional<Uuid> firstNodeID() const;
};

}
