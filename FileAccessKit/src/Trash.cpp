/*
 * Moves items into a trash folder, reads back where they came from, and returns them there. Each
 * trash folder pairs `files`, which holds the items, with `info`, which holds one text record per
 * item under the same name plus `.trashinfo`. Trashing picks a folder on the item's own device,
 * reserves a free name by creating the record, then renames the item into `files`. Putting back
 * runs the other way: it finds the record from the item's name, decodes the path in it, renames
 * the item there and then deletes the record. Both moves use a rename that refuses to replace what
 * already stands at the target.
 */
#include <FileAccessKit/Trash.h>

#include <PlatformKit/FileDescriptor.h>
#include "MountTablePrivate.h"
#include "PathsPrivate.h"
#include "TrashPrivate.h"

#include <FileAccessKit/FileAccessError.h>
#include <FileAccessKit/FileCoordinator.h>
#include <PlatformKit/FileError.h>
#include <PlatformKit/XdgPaths.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace fs = std::filesystem;
using paths::isBeneath;
using paths::normalized;

namespace trash {

namespace {

// Uses lstat, so a symbolic link fails the folder test even when it leads to a folder of this
// user.
bool isOwnFolder(const fs::path& path, uid_t uid)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == uid;
}

// Uses `path` as a private folder of `uid`, making it (mode 0700) when asked to.
bool claimFolder(const fs::path& path, uid_t uid, Create create)
{
    if (isOwnFolder(path, uid))
        return true;
    if (create == Create::no || ::mkdir(path.c_str(), 0700) != 0)
        return false;
    // Looks again after mkdir, so that what stands at the path now passes the same type and owner
    // test as a folder that was there before.
    return isOwnFolder(path, uid);
}

// The order matters when creating: mkdir makes a single level, so the trash folder itself has to
// exist before `files` and `info`. One failed claim makes the whole folder unusable.
bool claimTrashFolder(const fs::path& folder, uid_t uid, Create create)
{
    return claimFolder(folder, uid, create) && claimFolder(folder / "files", uid, create)
        && claimFolder(folder / "info", uid, create);
}

// Gives 0 to 15 for a hex digit in either case and -1 for any other character. encodePath writes
// capitals, but records made by other programs may hold small letters.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}

fs::path homeTrashFolder()
{
    // The application's data folder sits in the user's data folder, beside the Trash.
    return normalized(XdgPaths::dataFolder().parent_path() / "Trash");
}

// Tries the shared folder first and falls back to the private one when the shared one is unfit or
// the user's part of it cannot be claimed. For uid 1000 on `/mnt/usb` that is
// `/mnt/usb/.Trash/1000`, then `/mnt/usb/.Trash-1000`.
std::optional<fs::path> volumeTrashFolder(const fs::path& topFolder, uid_t uid, Create create)
{
    auto shared = topFolder / ".Trash";
    struct stat status;
    // A shared .Trash counts only if the administrator made it a real sticky folder; a symbolic link
    // there could send our files anywhere.
    if (::lstat(shared.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX)) {
        auto own = shared / std::to_string(uid);
        if (claimTrashFolder(own, uid, create))
            return own;
    }
    auto own = topFolder / (".Trash-" + std::to_string(uid));
    if (claimTrashFolder(own, uid, create))
        return own;
    return std::nullopt;
}

std::string encodePath(std::string_view path)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned, because a negative char would make `c >> 4` a negative
    // index into `digits`. A space (0x20) becomes `%20`, and the UTF-8 letter é (C3 A9) becomes
    // `%C3%A9`.
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> decodePath(std::string_view encoded)
{
    std::string out;
    for (size_t index = 0; index < encoded.size(); ++index) {
        if (encoded[index] != '%') {
            out.push_back(encoded[index]);
            continue;
        }
        // Both digits must lie inside the text: `%41` at the very end passes, while `%4` is
        // refused.
        if (index + 2 >= encoded.size())
            return std::nullopt;
        int high = hexValue(encoded[index + 1]), low = hexValue(encoded[index + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        // In `a%20b` the digits 2 and 0 give 0x20, a space. The index then skips the two digits,
        // and the loop's own step moves on to `b`.
        out.push_back(static_cast<char>(high << 4 | low));
        index += 2;
    }
    return out;
}

// Works line by line and returns the first Path value still percent-encoded. Blank lines, comments
// and anything before the first group header are passed over, and a carriage return at the end of
// a line is dropped.
std::optional<std::string> pathFromTrashInfo(std::string_view contents)
{
    bool inGroup = false;
    bool sawGroup = false;
    while (!contents.empty()) {
        auto end = contents.find('\n');
        auto line = contents.substr(0, end);
        contents = end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // A second header ends the search, so a Path key in a later group is not mistaken for
            // the record's own.
            if (sawGroup && inGroup)
                break;
            inGroup = line == "[Trash Info]";
            // The first group has to be `[Trash Info]`; with another one in front the text is not
            // taken as a record.
            if (!sawGroup && !inGroup)
                return std::nullopt;
            sawGroup = true;
            continue;
        }
        if (inGroup && line.starts_with("Path="))
            return std::string(line.substr(5));
    }
    return std::nullopt;
}

std::optional<fs::path> originalFromRecord(const fs::path& trashFolder, std::string_view contents)
{
    auto encoded = pathFromTrashInfo(contents);
    if (!encoded)
        return std::nullopt;
    auto decoded = decodePath(*encoded);
    if (!decoded || decoded->empty())
        return std::nullopt;
    fs::path original(*decoded);
    if (original.is_absolute())
        return normalized(original);
    // A relative record names a place on the trash's own volume; it may not climb out of it.
    std::optional<fs::path> top;
    // The folder's name tells how far up the volume's top lies: one level above
    // `/mnt/usb/.Trash-1000`, two above `/mnt/usb/.Trash/1000`. The home trash is called `Trash`
    // and matches neither, so a relative record there is refused.
    if (trashFolder.filename().string().starts_with(".Trash-"))
        top = trashFolder.parent_path();
    else if (trashFolder.parent_path().filename() == ".Trash")
        top = trashFolder.parent_path().parent_path();
    if (!top)
        return std::nullopt;
    // Normalizing comes before the check, since `..` parts would otherwise hide where the path
    // ends up. `docs/a.md` under `/mnt/usb` gives `/mnt/usb/docs/a.md`; `../a.md` would land in
    // `/mnt` and is refused.
    auto joined = normalized(*top / original);
    if (!isBeneath(joined, *top))
        return std::nullopt;
    return joined;
}

}

using trash::homeTrashFolder;

namespace {

[[noreturn]] void throwErrno(FileOperation operation, const fs::path& path)
{
    throw FileError::fromErrno(errno, operation, path);
}

// Local time without a zone offset, such as `2024-03-05T14:07:09`. Its 19 characters fit the
// buffer.
std::string deletionDate()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Climbs until stat succeeds, which tells the device a folder not yet made would be created on. If
// `/home/user/.local/share` is missing, `/home/user/.local` answers for it. The climb ends at the
// root, which is its own parent.
dev_t deviceOfNearestExisting(fs::path path)
{
    struct stat status;
    while (::stat(path.c_str(), &status) != 0 && path != path.parent_path())
        path = path.parent_path();
    return status.st_dev;
}

// The folder as the kernel sees it, with the last component left alone (it may be a link in the trash).
fs::path resolvedParent(const fs::path& path)
{
    auto normal = normalized(path);
    std::error_code error;
    // The weak form resolves links in the part that exists and accepts missing components after
    // it. On an error the unresolved path is used instead.
    auto parent = fs::weakly_canonical(normal.parent_path(), error);
    return error ? normal : parent / normal.filename();
}

std::optional<std::string> readSmallFile(const fs::path& path)
{
    constexpr size_t maximumInfoSize = 64 * 1024;
    // O_NONBLOCK keeps the open from waiting for a writer if the name belongs to a pipe; the fstat
    // below then turns away whatever is not a regular file. O_NOFOLLOW refuses a link in the last
    // component.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status;
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)
        || static_cast<size_t>(status.st_size) > maximumInfoSize)
        return std::nullopt;
    // One byte more than the limit, so a file that grows after fstat is noticed: 65537 bytes read
    // means it is too large, and it is refused rather than cut short.
    std::string buffer(maximumInfoSize + 1, '\0');
    size_t filled = 0;
    while (filled < buffer.size()) {
        ssize_t count = ::read(file.get(), buffer.data() + filled, buffer.size() - filled);
        // A signal may interrupt the read before any data arrives; that is no failure, so the read
        // is repeated.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        filled += static_cast<size_t>(count);
    }
    if (filled > maximumInfoSize)
        return std::nullopt;
    buffer.resize(filled);
    return buffer;
}

// An item in the trash with the trash folder it lies in and the path its record should have.
// Nothing here says that the record exists.
struct TrashedItem {
    fs::path item;
    fs::path folder;
    fs::path info;
};

// Wants the item directly inside a `files` folder, because records belong to whole trashed items.
// `files/a.md` maps to `info/a.md.trashinfo`, while `files/docs/a.md` has `docs` as its parent and
// yields nothing.
std::optional<TrashedItem> locateTrashed(const fs::path& trashedItem)
{
    auto item = resolvedParent(trashedItem);
    auto files = item.parent_path();
    if (files.filename() != "files" || !Trash::isInTrash(item))
        return std::nullopt;
    auto folder = files.parent_path();
    return TrashedItem { item, folder, folder / "info" / (item.filename().string() + ".trashinfo") };
}

std::optional<fs::path> originalOf(const TrashedItem& trashed)
{
    auto contents = readSmallFile(trashed.info);
    if (!contents)
        return std::nullopt;
    return trash::originalFromRecord(trashed.folder, *contents);
}

}

// Chooses by device, since a rename cannot cross file systems: the home trash when the item shares
// its device, otherwise a trash on the item's own volume. Missing trash folders are created on the
// way. If the home trash cannot be claimed the answer is empty; no volume trash is tried in its
// place.
std::optional<fs::path> Trash::folderFor(const fs::path& item)
{
    auto path = normalized(item);
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    auto home = homeTrashFolder();
    if (status.st_dev == deviceOfNearestExisting(home)) {
        std::error_code error;
        // claimTrashFolder makes only the trash folder and its two subfolders, so the levels above
        // must exist first. An error is left aside here because the claim then fails.
        fs::create_directories(home.parent_path(), error);
        if (trash::claimTrashFolder(home, ::getuid(), trash::Create::yes))
            return home;
        return std::nullopt;
    }
    auto top = mounts::topFolderOf(path);
    if (!top)
        return std::nullopt;
    return trash::volumeTrashFolder(*top, ::getuid(), trash::Create::yes);
}

// Passes Create::no throughout, so asking which trash folders exist does not create one.
std::vector<fs::path> Trash::existingFoldersFor(const fs::path& path)
{
    std::vector<fs::path> folders;
    auto home = homeTrashFolder();
    if (trash::claimTrashFolder(home, ::getuid(), trash::Create::no))
        folders.push_back(home);
    if (auto top = mounts::topFolderOf(path)) {
        for (auto candidate : { *top / ".Trash" / std::to_string(::getuid()),
                 *top / (".Trash-" + std::to_string(::getuid())) }) {
            if (candidate != home && trash::claimTrashFolder(candidate, ::getuid(), trash::Create::no))
                folders.push_back(candidate);
        }
    }
    return folders;
}

// Compares with links in the parent folders resolved, so an item reached through a linked folder
// is still recognized. The item's own last component stays unresolved: a link lying in the trash
// counts as being there, wherever it points.
bool Trash::isInTrash(const fs::path& path)
{
    auto item = resolvedParent(path);
    std::error_code error;
    auto home = fs::weakly_canonical(homeTrashFolder(), error);
    if (!error && isBeneath(item, home / "files"))
        return true;
    auto top = mounts::topFolderOf(item);
    if (!top)
        return false;
    auto uid = std::to_string(::getuid());
    return isBeneath(item, *top / ".Trash" / uid / "files") || isBeneath(item, *top / (".Trash-" + uid) / "files");
}

// Runs its refusals first, then loops over candidate names until one is free both in `info` and in
// `files`. Returns the item's new path. Where an attempt fails after the record was created, the
// record is removed again before the next name or the throw.
fs::path Trash::moveToTrash(const fs::path& item)
{
    auto path = normalized(item);
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        throwErrno(FileOperation::write, path);
    if (isInTrash(path))
        throw FileAccessError(FileAccessErrorCode::trashUnavailable, path, "already in the Trash");
    auto folder = folderFor(path);
    if (!folder)
        throw FileAccessError(FileAccessErrorCode::trashUnavailable, path);
    // A folder cannot be moved into itself. The trash folder is tested as named and with its
    // parent's links resolved, as the data folder may be reached through a link.
    if (*folder == path || isBeneath(*folder, path) || isBeneath(resolvedParent(*folder), path))
        throw FileAccessError(FileAccessErrorCode::trashUnavailable, path, "it holds the Trash");

    std::string recordedPath = path.string();
    // A volume trash records the path relative to the volume's top, so it stays right when the
    // volume is mounted elsewhere: `/mnt/usb/docs/a.md` becomes `docs/a.md`. The home trash keeps
    // the absolute path.
    if (*folder != homeTrashFolder()) {
        if (auto top = mounts::topFolderOf(path))
            recordedPath = path.lexically_relative(*top).string();
    }
    std::string info = "[Trash Info]\nPath=" + trash::encodePath(recordedPath) + "\nDeletionDate=" + deletionDate() + "\n";

    auto name = path.filename();
    auto stem = name.stem().string(), extension = name.extension().string();
    if (stem.empty()) {
        stem = name.string();
        extension.clear();
    }
    constexpr int maximumAttempts = 10000;
    for (int attempt = 1; attempt <= maximumAttempts; ++attempt) {
        // The first attempt keeps the name; later ones put the number before the extension. `a.md`
        // is followed by `a.2.md` and `a.3.md`, `a.tar.gz` by `a.tar.2.gz`, and `.bashrc`, which
        // has no extension, by `.bashrc.2`.
        std::string candidate = attempt == 1 ? name.string() : stem + "." + std::to_string(attempt) + extension;
        auto infoPath = *folder / "info" / (candidate + ".trashinfo");
        auto destination = *folder / "files" / candidate;
        // The .trashinfo is the reservation: whoever creates it first owns the name.
        FileDescriptor reservation(::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!reservation) {
            // Only a taken name is worth another attempt. Other errors, such as a full disk, would
            // meet the next name as well.
            if (errno == EEXIST)
                continue;
            throwErrno(FileOperation::write, infoPath);
        }
        struct stat existing;
        // An item may lie in `files` without a record. Its name counts as taken too, so the fresh
        // reservation is given up.
        if (::lstat(destination.c_str(), &existing) == 0) {
            ::unlink(infoPath.c_str());
            continue;
        }
        if (::write(reservation.get(), info.data(), info.size()) != static_cast<ssize_t>(info.size())) {
            int writeError = errno;
            ::unlink(infoPath.c_str());
            throw FileError::fromErrno(writeError, FileOperation::write, infoPath);
        }
        // Kept in a variable so that it lives until the rename below is done; an unnamed result
        // would be destroyed at the end of this statement.
        auto access = FileCoordinator::shared().coordinateWriting({ path, destination });
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) {
            // Saved at once, because the unlink that follows may change errno.
            int renameError = errno;
            ::unlink(infoPath.c_str());
            // Something took the name in `files` after the lstat above, so the search goes on with
            // the next number.
            if (renameError == EEXIST)
                continue;
            if (renameError == EXDEV)
                throw FileAccessError(FileAccessErrorCode::trashUnavailable, path, "the Trash is on another volume");
            throw FileError::fromErrno(renameError, FileOperation::write, path);
        }
        return destination;
    }
    throw FileAccessError(FileAccessErrorCode::trashUnavailable, path, "no free name in the Trash");
}

// Answers nothing both for an item outside the trash and for one whose record is missing or
// unusable. putBack tells these two apart.
std::optional<fs::path> Trash::originalPath(const fs::path& trashedItem)
{
    auto trashed = locateTrashed(trashedItem);
    if (!trashed)
        return std::nullopt;
    return originalOf(*trashed);
}

// Returns the place the item went back to. An existing item there is left alone and reported as
// destinationExists, and the trashed item then keeps its record, which is deleted only after the
// rename has succeeded.
fs::path Trash::putBack(const fs::path& trashedItem)
{
    auto trashed = locateTrashed(trashedItem);
    if (!trashed)
        throw FileAccessError(FileAccessErrorCode::notInTrash, trashedItem);
    auto original = originalOf(*trashed);
    if (!original)
        throw FileAccessError(FileAccessErrorCode::trashInfoUnreadable, trashed->item);
    struct stat status;
    // Checked before any folder is created, so that a missing item does not leave empty folders at
    // the original place.
    if (::lstat(trashed->item.c_str(), &status) != 0)
        throwErrno(FileOperation::read, trashed->item);
    std::error_code error;
    // The folder the item came from may be gone by now. A failure here is not reported at once;
    // the rename then fails and reports the path.
    fs::create_directories(original->parent_path(), error);
    auto access = FileCoordinator::shared().coordinateWriting({ trashed->item, *original });
    if (::renameat2(AT_FDCWD, trashed->item.c_str(), AT_FDCWD, original->c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            throw FileAccessError(FileAccessErrorCode::destinationExists, *original);
        throwErrno(FileOperation::write, *original);
    }
    ::unlink(trashed->info.c_str());
    return *original;
}

}
