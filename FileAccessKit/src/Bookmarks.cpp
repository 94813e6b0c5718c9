#include <FileAccessKit/Bookmarks.h>

#include "BookmarkRecordPrivate.h"
#include "MountTablePrivate.h"
#include "PathsPrivate.h"

#include <FileAccessKit/FileAccessError.h>
#include <FileAccessKit/Trash.h>
#include <PlatformKit/FileError.h>
#include <PlatformKit/XdgPaths.h>

#include <cerrno>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

// How many folder entries each stage of a search may look at, so that resolving never walks a disk.
constexpr size_t parentFolderBudget = 10000;
constexpr size_t ancestorBudget = 20000;
constexpr size_t widerBudget = 20000;
// Items are mostly moved to a sibling or cousin folder, so the search widens this many levels above
// the nearest existing ancestor.
constexpr int widerLevels = 2;
constexpr size_t trashBudget = 20000;

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirectoryCloser>;

enum class Depth { folderOnly, wholeTree };

// Breadth-first look for the item with `identity` beneath `root`, on the item's own device only, without
// following symbolic links or mounting anything. `budget` counts down the entries looked at.
std::optional<fs::path> findByIdentity(const fs::path& root, const FileIdentity& identity, Depth depth, size_t& budget,
    const fs::path& skip = {})
{
    std::deque<fs::path> folders { root };
    while (!folders.empty() && budget > 0) {
        auto folder = std::move(folders.front());
        folders.pop_front();
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        DirectoryHandle directory(::fdopendir(fd));
        if (!directory) {
            ::close(fd);
            continue;
        }
        while (budget > 0) {
            errno = 0;
            dirent* entry = ::readdir(directory.get());
            if (!entry)
                break;
            std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            --budget;
            bool mayBeFolder = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
            if (entry->d_ino != identity.inode && (depth == Depth::folderOnly || !mayBeFolder))
                continue;
            bool isFolder = false;
            auto found = identityAt(::dirfd(directory.get()), entry->d_name, false, false, &isFolder);
            if (!found)
                continue;
            if (found->matches(identity))
                return folder / name;
            if (depth == Depth::wholeTree && isFolder && found->device == identity.device && folder / name != skip)
                folders.push_back(folder / name);
        }
    }
    return std::nullopt;
}

std::optional<fs::path> nearestExistingAncestor(fs::path path, bool automount)
{
    while (path != path.parent_path()) {
        path = path.parent_path();
        bool isFolder = false;
        if (identityAt(AT_FDCWD, path.c_str(), true, automount, &isFolder) && isFolder)
            return path;
    }
    return std::nullopt;
}

// Whether the search may widen to `folder`: never to the file system's top nor past the volume's top,
// and never above the home folder for an item that was beneath it.
bool mayWidenTo(const fs::path& folder, const BookmarkRecord& record)
{
    auto within = [](const fs::path& path, const fs::path& top) { return path == top || paths::isBeneath(path, top); };
    if (folder == folder.root_path() || !within(folder, record.mountPoint))
        return false;
    auto home = paths::normalized(XdgPaths::homeFolder());
    return !paths::isBeneath(record.path, home) || within(folder, home);
}

std::optional<fs::path> search(const BookmarkRecord& record, bool automount)
{
    auto parent = record.path.parent_path();
    size_t budget = parentFolderBudget;
    if (auto found = findByIdentity(parent, record.identity, Depth::folderOnly, budget))
        return found;
    if (auto ancestor = nearestExistingAncestor(record.path, automount)) {
        budget = ancestorBudget;
        if (auto found = findByIdentity(*ancestor, record.identity, Depth::wholeTree, budget))
            return found;
        budget = widerBudget;
        auto searched = *ancestor;
        for (int level = 0; level < widerLevels && mayWidenTo(searched.parent_path(), record); ++level) {
            auto wider = searched.parent_path();
            if (auto found = findByIdentity(wider, record.identity, Depth::wholeTree, budget, searched))
                return found;
            searched = wider;
        }
    }
    for (const auto& folder : Trash::existingFoldersFor(record.mountPoint)) {
        budget = trashBudget;
        if (auto found = findByIdentity(folder / "files", record.identity, Depth::wholeTree, budget))
            return found;
    }
    return std::nullopt;
}

}

std::vector<std::uint8_t> Bookmarks::make(const fs::path& path)
{
    auto lease = ScopeManager::shared().acquire(path);
    std::error_code error;
    auto resolved = fs::canonical(path, error);
    if (error)
        throw FileError::fromErrno(error.value(), FileOperation::read, path);
    BookmarkRecord record;
    auto identity = identityAt(AT_FDCWD, resolved.c_str(), true, true, &record.isFolder);
    if (!identity)
        throw FileError::fromErrno(errno, FileOperation::read, path);
    auto top = mounts::topFolderOf(resolved);
    if (!top)
        throw FileError(FileErrorCode::noSuchFile, path, ENOENT);
    record.path = resolved;
    record.mountPoint = *top;
    record.identity = *identity;
    return record.encode();
}

Bookmarks::Resolved Bookmarks::resolve(std::span<const std::uint8_t> data, ResolutionOptions options)
{
    auto record = BookmarkRecord::decode(data);
    bool automount = !(options & withoutMounting);
    if (!automount && !mounts::isMounted(record.mountPoint))
        throw FileAccessError(FileAccessErrorCode::volumeNotMounted, record.path);
    if (auto identity = identityAt(AT_FDCWD, record.path.c_str(), true, automount))
        return { record.path, !identity->matches(record.identity) };
    // A folder on the way that may not be searched hides the item without its being gone: it is
    // taken to be where it was, and reading it says what is wrong.
    if (errno == EACCES)
        return { record.path, false };
    if (auto found = search(record, automount))
        return { paths::normalized(*found), true };
    throw FileAccessError(FileAccessErrorCode::itemNotFound, record.path);
}

}
