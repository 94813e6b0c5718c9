#pragma once

#include <exception>
#include <string_view>

namespace ostrel {

enum class ProjectStoreErrorCode {
    unknownPointer,
    unknownNode,
    unknownProject,
    alreadyInGroup,
    missing,
    folderInUse,
    unknownLabel,
    labelNameTaken,
    labelNameEmpty,
};

std::string_view projectStoreErrorCodeName(ProjectStoreErrorCode code);

// The library store's own failures. They carry no user-facing text: callers word their
// messages. Failures of the database itself are SqliteError, passed on unchanged.
class ProjectStoreError : public std::exception {
public:
    explicit ProjectStoreError(ProjectStoreErrorCode code);

    ProjectStoreErrorCode code() const { return m_code; }
    const char* what() const noexcept override;

    friend bool operator==(const ProjectStoreError& a, const ProjectStoreError& b) { return a.m_code == b.m_code; }

private:
    ProjectStoreErrorCode m_code;
};

}
