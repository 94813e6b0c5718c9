#pragma once

#include <PlatformKit/Uuid.h>
#include <ProjectKit/MissingSearch.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

// The outcome of one search for every missing document: the sure matches, relinked without
// asking, and how many documents stay unsettled.
struct LocateAllResult {
    struct Relink {
        Uuid pointer;
        // The file name the search looked for.
        std::string name;
        // The file with the same content, as the search reported it.
        std::string path;
        friend bool operator==(const Relink&, const Relink&) = default;
    };

    std::vector<Relink> relinks;
    // Documents with a same-content match but no sure one.
    std::int64_t copies = 0;
    // Documents whose matches all share only the name.
    std::int64_t nameOnly = 0;
    std::int64_t notFound = 0;

    // The sure-match rule. A document is relinked when it has exactly one same-content match,
    // no other document claims that file and the file is not in the library yet (`libraryPaths`
    // holds normalised paths). Match paths are normalised before both checks, so one file
    // reached under two spellings (a link, "..") is never relinked to two documents. Every
    // named document is counted once; relinks are ordered by name (code-point order).
    static LocateAllResult make(const std::map<Uuid, std::vector<SearchMatch>>& matches,
        const std::map<Uuid, std::string>& names, const std::set<std::string>& libraryPaths);

    friend bool operator==(const LocateAllResult&, const LocateAllResult&) = default;
};

// The absolute path made lexically normal, with symbolic links resolved as far as the path
// exists; the text itself when it cannot be resolved.
std::string normalizedPath(const std::string& path);

// Every path of the library (pointer id to path) normalised.
std::set<std::string> normalizedPaths(const std::unordered_map<Uuid, std::string>& paths);

}
