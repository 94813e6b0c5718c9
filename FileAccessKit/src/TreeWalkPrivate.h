#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ostrel {

// The folder watcher's looks at its tree, made on a worker: they read whole folders and stat every
// entry, which takes long enough on a large tree to stall the main loop. Each takes copies of its
// inputs, returns a value and stops early once asked to.
namespace treewalk {

// A walk looks at no more entries than this, however many rounds it takes.
constexpr std::size_t maximumEntriesPerWalk = 200000;
// A round takes no further folder once it has seen this many entries.
constexpr std::size_t entriesPerRound = 16384;

// A folder of the tree to list, by the watch that follows it.
struct FolderToList {
    int watch = -1;
    std::string path;
};

struct ListedFolder {
    int watch = -1;
    std::string path;
    // False when the folder could not be opened (gone, moved, unreadable).
    bool listed = false;
    // Names of the folders in it on the tree's device, which are walked in turn.
    std::vector<std::string> folders;
};

struct ListingRound {
    std::vector<ListedFolder> folders;
    std::size_t entriesSeen = 0;
    // When asked for, the path of every entry of the listed folders, joined to the path each was
    // listed under: made here, so that the main loop only takes the set in.
    std::set<std::string> entries;
};

// `name` in `folder`, as std::filesystem joins them.
std::string joined(const std::string& folder, const std::string& name);

// Lists the folders of `batch` in order, looking at no more than `budget` entries, and ends the round
// early (after one folder at least) once it has seen entriesPerRound: `folders` then holds fewer
// than the batch; `withEntries` fills the round's `entries`. Symbolic links are not followed and a
// folder on another device than `device` is not walked into.
ListingRound listFolders(const std::vector<FolderToList>& batch, dev_t device, std::size_t budget, bool withEntries,
    std::stop_token stop);

struct EntryState {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    friend bool operator==(const EntryState&, const EntryState&) = default;
};

// The state of every entry beneath a root, for comparing the tree when it cannot be watched.
struct TreeSnapshot {
    std::map<std::string, EntryState> entries;

    // Breadth first, without following symbolic links or leaving the root's device, at most
    // maximumEntriesPerWalk entries. Empty when the root cannot be read.
    static TreeSnapshot take(const std::filesystem::path& root, std::stop_token stop);
    // Paths that are new, changed or gone since `earlier`.
    std::set<std::string> changedSince(const TreeSnapshot& earlier) const;
};

}

}
