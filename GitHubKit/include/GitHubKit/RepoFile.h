#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// One file of one repository at one branch, tag or commit.
struct RepoFile {
    std::string owner;
    std::string repo;
    std::string ref;
    // Segments joined by "/", no leading "/".
    std::string path;
    // Git blob identifier of the content, when known.
    std::optional<std::string> sha;
    std::optional<std::int64_t> size;

    // The last path component; empty for an empty path.
    std::string name() const;
    // "owner/repo@ref:path", unescaped.
    std::string id() const { return owner + "/" + repo + "@" + ref + ":" + path; }

    // The file that a relative link or image source inside this file names, in the same
    // repository at the same ref. Empty when the link leaves the repository, names its root, is
    // empty or holds a malformed percent escape. Callers reject absolute links first.
    std::optional<RepoFile> resolving(std::string_view link) const;

    friend bool operator==(const RepoFile&, const RepoFile&) = default;
};

}
