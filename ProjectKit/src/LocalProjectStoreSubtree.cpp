#include <ProjectKit/LocalProjectStore.h>

#include <ProjectKit/ProjectStoreError.h>

namespace ostrel {

TreeSnapshot LocalProjectStore::subtreeSnapshot(const Uuid& nodeID)
{
    // One transaction, so the node and its subtree are seen at one moment.
    return change([&] {
        auto node = nodeRecord(nodeID);
        if (!node)
            throw ProjectStoreError(ProjectStoreErrorCode::unknownNode);
        TreeSnapshot snapshot;
        snapshot.nodes.push_back(*node);
        for (auto& descendant : descendants(nodeID))
            snapshot.nodes.push_back(std::move(descendant));
        return snapshot;
    });
}

void LocalProjectStore::inOneTransaction(const std::function<void()>& body)
{
    // The requirements' own transactions nest inside as savepoints.
    change([&] { body(); });
}

}
