/*
 * Gives each store error code a fixed name and carries the code in an exception.
 */
#include <ProjectKit/ProjectStoreError.h>

namespace ostrel {

std::string_view projectStoreErrorCodeName(ProjectStoreErrorCode code)
{
    switch (code) {
    case ProjectStoreErrorCode::unknownPointer: return "unknownPointer";
    case ProjectStoreErrorCode::unknownNode: return "unknownNode";
    case ProjectStoreErrorCode::unknownProject: return "unknownProject";
    case ProjectStoreErrorCode::alreadyInGroup: return "alreadyInGroup";
    case ProjectStoreErrorCode::missing: return "missing";
    case ProjectStoreErrorCode::folderInUse: return "folderInUse";
    case ProjectStoreErrorCode::unknownLabel: return "unknownLabel";
    case ProjectStoreErrorCode::labelNameTaken: return "labelNameTaken";
    case ProjectStoreErrorCode::labelNameEmpty: return "labelNameEmpty";
    }
    return "unknown";
}

ProjectStoreError::ProjectStoreError(ProjectStoreErrorCode code)
    : m_code(code)
{
}

// The pointer stays valid after the exception is gone, because each name is a string literal; that
// also provides the terminating zero a string_view does not promise. A name built at run time
// would break both.
const char* ProjectStoreError::what() const noexcept
{
    // For logs only; callers word what the user sees.
    return projectStoreErrorCodeName(m_code).data();
}

}
