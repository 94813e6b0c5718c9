#pragma once

#include <ProjectKit/LibraryDate.h>
#include <GitHubKit/RepoFile.h>
#include <PlatformKit/Uuid.h>

#include <optional>
#include <string>

namespace ostrel {

// A recently opened document as listed.
struct RecentFile {
    enum class State { available, missing };

    Uuid pointerID;
    std::string displayName;
    // Absolute path; for a GitHub document "owner/repo/path".
    std::string path;
    State state = State::available;
    LibraryDate openedAt;
    std::optional<RepoFile> remote;

    friend bool operator==(const RecentFile&, const RecentFile&) = default;
};

}
