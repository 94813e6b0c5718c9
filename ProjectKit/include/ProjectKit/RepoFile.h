#pragma once

// The GitHub client's value for one file of a repository. GitHubKit owns it; until GitHubKit is
// part of the build, ProjectKit carries the fields it stores and compares.
#if defined(OSTREL_HAVE_GITHUBKIT)
#include <GitHubKit/RepoFile.h>
#else
#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

struct RepoFile {
    std::string owner;
    std::string repo;
    std::string ref;
    // Segments joined by "/", no leading "/".
    std::string path;
    std::optional<std::string> sha;
    std::optional<std::int64_t> size;

    // The last path component; empty for an empty path.
    std::string name() const
    {
        auto slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    friend bool operator==(const RepoFile&, const RepoFile&) = default;
};

}
#endif
