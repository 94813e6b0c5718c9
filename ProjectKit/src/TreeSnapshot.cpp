/*
 * Gives the project's id or, only when there is no project, the first node's id.
 */
#include <ProjectKit/TreeSnapshot.h>

namespace ostrel {

std::optional<Uuid> TreeSnapshot::projectID() const
{
    if (project)
        return project->id;
    return std::nullopt;
}

std::optional<Uuid> TreeSnapshot::firstNodeID() const
{
    if (project || nodes.empty())
        return std::nullopt;
    return nodes.front().id;
}

}
