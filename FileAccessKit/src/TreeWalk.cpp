/*
 * Looks at a folder tree in two ways. listFolders handles one round of a walk that its caller
 * drives: it lists a batch of folders and hands back the subfolders found, from which the next
 * batch can be built. TreeSnapshot::take walks a whole tree by itself and keeps the state of each
 * entry it could read, and changedSince compares two such snapshots. Both walks stay on one device
 * and do not enter symbolic links below their starting point.
 */
#include "TreeWalkPrivate.h"

#include <deque>
#include <memory>
#include <string_view>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace ostrel::treewalk {

namespace fs = std::filesystem;

namespace {

// unique_ptr does not call its deleter for a null pointer, so a failed opendir needs no case of
// its own.
struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

bool isDotOrDotDot(std::string_view name)
{
    return name == "." || name == "..";
}

}

std::string joined(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

ListingRound listFolders(const std::vector<FolderToList>& batch, dev_t device, std::size_t budget, bool withEntries,
    std::stop_token stop)
{
    ListingRound round;
    for (const auto& folder : batch) {
        // Looked at only between folders, so a folder once begun is not cut off by the round's
        // limit. With budget to spare, a first folder of 50000 entries is listed whole and the
        // round then ends.
        bool roundFull = !round.folders.empty() && round.entriesSeen >= entriesPerRound;
        if (stop.stop_requested() || round.entriesSeen >= budget || roundFull)
            break;
        // Starts out as not listed and is added to the round even when opendir fails, so the
        // results keep the order of the batch.
        ListedFolder listed { folder.watch, folder.path, false, {} };
        Directory directory(::opendir(folder.path.c_str()));
        if (directory) {
            listed.listed = true;
            while (dirent* entry = ::readdir(directory.get())) {
                if (isDotOrDotDot(entry->d_name))
                    continue;
                if (round.entriesSeen++ >= budget)
                    break;
                // Only what may be a folder needs a look at its type and device.
                bool mayBeFolder = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
                struct stat status;
                // The order of the tests matters: `status` is filled by fstatat and may be read
                // only after it succeeded. Looking the name up through the open directory stays
                // right even if the folder is renamed meanwhile.
                bool isFolder = mayBeFolder
                    && ::fstatat(::dirfd(directory.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0
                    && S_ISDIR(status.st_mode) && status.st_dev == device;
                if (isFolder)
                    listed.folders.emplace_back(entry->d_name);
                if (withEntries)
                    round.entries.insert(joined(folder.path, entry->d_name));
            }
        }
        round.folders.push_back(std::move(listed));
    }
    return round;
}

TreeSnapshot TreeSnapshot::take(const fs::path& root, std::stop_token stop)
{
    TreeSnapshot snapshot;
    struct stat rootStatus;
    // stat follows a link, so the root itself may be one; the entries below are looked at without
    // following.
    if (::stat(root.c_str(), &rootStatus) != 0)
        return snapshot;
    std::size_t budget = maximumEntriesPerWalk;
    std::deque<fs::path> folders { root };
    while (!folders.empty() && budget > 0 && !stop.stop_requested()) {
        auto folder = std::move(folders.front());
        folders.pop_front();
        Directory directory(::opendir(folder.c_str()));
        if (!directory)
            continue;
        while (dirent* entry = ::readdir(directory.get())) {
            if (isDotOrDotDot(entry->d_name))
                continue;
            if (budget-- == 0)
                break;
            struct stat status;
            // An entry may vanish between readdir and this call; it is then left out.
            if (::fstatat(::dirfd(directory.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
                continue;
            auto path = folder / entry->d_name;
            snapshot.entries.emplace(path.string(),
                EntryState { status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec });
            // A folder that is a mount point is recorded itself, but nothing beneath it is.
            if (S_ISDIR(status.st_mode) && status.st_dev == rootStatus.st_dev)
                folders.push_back(std::move(path));
        }
    }
    return snapshot;
}

// Takes two passes: the first finds paths that are new or whose state differs, the second those
// only the earlier snapshot has. A file renamed from `a` to `b` therefore shows up under both
// paths.
std::set<std::string> TreeSnapshot::changedSince(const TreeSnapshot& earlier) const
{
    std::set<std::string> changed;
    for (const auto& [path, state] : entries) {
        auto old = earlier.entries.find(path);
        if (old == earlier.entries.end() || !(old->second == state))
            changed.insert(path);
    }
    for (const auto& [path, state] : earlier.entries) {
        if (!entries.count(path))
            changed.insert(path);
    }
    return changed;
}

}
