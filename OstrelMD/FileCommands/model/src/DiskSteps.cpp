/*
 * Blocking disk work for files and folders, done with direct system calls: moving, copying,
 * creating, trashing, restoring and clearing away near-empty folders. New names are claimed by
 * calls that refuse an occupied one, and that refusal reaches the caller as
 * FileCommandError::nameTaken; other system errors become FileError with the operation and path.
 * Moves, copies and new files keep their FileCoordinator access object until the function returns.
 * Restoring from the trash builds on the moving and writing functions, so it takes access through
 * them and not itself. No state is kept between calls.
 */
#include <FileCommands/DiskSteps.h>

#include <FileCommands/FileCommandError.h>
#include <FileAccessKit/FileAccessError.h>
#include <FileAccessKit/FileCoordinator.h>
#include <FileAccessKit/Trash.h>
#include <PlatformKit/FileDescriptor.h>
#include <PlatformKit/FileError.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(int error, FileOperation operation, const fs::path& path)
{
    throw FileError::fromErrno(error, operation, path);
}

// Uses lstat, so a link is described itself and a dangling link still counts as existing. Every
// lstat failure gives none, not just a missing path.
std::optional<struct stat> statusOf(const fs::path& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status;
}

// Renames without ever replacing. File systems without RENAME_NOREPLACE get link-and-unlink for
// files, which refuses an existing name just as well.
void renameNoReplace(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    int error = errno;
    // Folders cannot be hard-linked, so for them the rename's own error goes on to the checks
    // below. For files there is a moment when both names exist, but never one when neither does.
    if ((error == EINVAL || error == ENOSYS) && statusOf(from) && !S_ISDIR(statusOf(from)->st_mode)) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) != 0) {
                // Kept before the new name is taken back, because that second unlink can overwrite
                // errno.
                int unlinkError = errno;
                ::unlink(to.c_str());
                throwErrno(unlinkError, FileOperation::write, from);
            }
            return;
        }
        // From here the link's error decides: EEXIST from link becomes nameTaken just as it does
        // from renameat2.
        error = errno;
    }
    if (error == EEXIST || error == ENOTEMPTY)
        throw FileCommandError::nameTaken(to.filename().string());
    if (error == EXDEV)
        throw FileCommandError::otherDrive();
    throwErrno(error, FileOperation::write, error == ENOENT ? from : to);
}

const char* const junkNames[] = { ".DS_Store", ".directory" };

bool isJunk(const std::string& name)
{
    for (const char* junk : junkNames) {
        if (name == junk)
            return true;
    }
    return false;
}

}

// Works on the text alone: links are not resolved and the disk is not read. "/a/./b/../c/" becomes
// "/a/c/" and then "/a/c", while "/" keeps its only slash.
fs::path standardizedPath(const fs::path& path)
{
    auto normal = path.lexically_normal();
    auto text = normal.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Compares device numbers. stat follows links, so a link counts for the volume of its target, and
// both paths must exist or this throws.
bool sameVolume(const fs::path& first, const fs::path& second)
{
    struct stat one, two;
    if (::stat(first.c_str(), &one) != 0)
        throwErrno(errno, FileOperation::read, first);
    if (::stat(second.c_str(), &two) != 0)
        throwErrno(errno, FileOperation::read, second);
    return one.st_dev == two.st_dev;
}

void guardedMove(const fs::path& from, const fs::path& to)
{
    auto access = FileCoordinator::shared().coordinateWriting({ from, to });
    auto existing = statusOf(to);
    if (existing) {
        auto source = statusOf(from);
        // An inode number is unique only within its device, so both numbers must match.
        bool sameItem = source && source->st_dev == existing->st_dev && source->st_ino == existing->st_ino;
        // Two names of one item: on a volume that ignores case this is a change of letter case,
        // which only a plain rename performs. Hard links are two entries of one inode too, and a
        // plain rename between them changes nothing, so nothing is lost either way.
        if (!sameItem)
            throw FileCommandError::nameTaken(to.filename().string());
        if (::rename(from.c_str(), to.c_str()) != 0)
            throwErrno(errno, FileOperation::write, to);
        return;
    }
    renameNoReplace(from, to);
}

void moveWithoutReplacing(const fs::path& from, const fs::path& to)
{
    auto access = FileCoordinator::shared().coordinateWriting({ from, to });
    renameNoReplace(from, to);
}

void coordinatedCopy(const fs::path& from, const fs::path& to)
{
    auto reading = FileCoordinator::shared().coordinateReading(from);
    auto writing = FileCoordinator::shared().coordinateWriting(to);
    FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!source)
        throwErrno(errno, FileOperation::read, from);
    struct stat status;
    // Asks the open descriptor, not the path, so the type, mode and size belong to the very file
    // that is read below.
    if (::fstat(source.get(), &status) != 0)
        throwErrno(errno, FileOperation::read, from);
    if (S_ISDIR(status.st_mode))
        throw FileError(FileErrorCode::isFolder, from);
    if (!S_ISREG(status.st_mode))
        throw FileError(FileErrorCode::notRegularFile, from);
    // O_EXCL makes this call the test for a free name. The permission bits are copied from the
    // source, less what the umask removes.
    FileDescriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, status.st_mode & 07777));
    if (!target) {
        if (errno == EEXIST)
            throw FileCommandError::nameTaken(to.filename().string());
        throwErrno(errno, FileOperation::write, to);
    }
    // Used only once the target has been created here, so the unlink cannot hit somebody else's
    // file. The error arrives by value, before unlink can change errno.
    auto fail = [&](int error, FileOperation operation, const fs::path& path) {
        ::unlink(to.c_str());
        throwErrno(error, operation, path);
    };
    off_t remaining = status.st_size;
    bool plainCopy = false;
    while (remaining > 0 && !plainCopy) {
        // Null offsets make both descriptors advance together. If 6 of 10 MB are copied before a
        // refusal, the read loop below continues at byte 6 MB on both sides.
        ssize_t copied = ::copy_file_range(source.get(), nullptr, target.get(), nullptr, static_cast<size_t>(remaining), 0);
        if (copied < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
                plainCopy = true;
                break;
            }
            fail(errno, FileOperation::write, to);
        }
        // The source ended before the size fstat gave, so there is nothing further to read.
        if (copied == 0)
            break;
        remaining -= copied;
    }
    if (plainCopy || remaining == 0) {
        // Also picks up bytes appended while copying, and copies what copy_file_range refused.
        std::vector<char> buffer(1 << 20);
        for (;;) {
            ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno, FileOperation::read, from);
            }
            if (got == 0)
                break;
            // write may accept only part of the buffer; the next round starts after the bytes
            // already taken.
            for (ssize_t written = 0; written < got;) {
                ssize_t put = ::write(target.get(), buffer.data() + written, static_cast<size_t>(got - written));
                if (put < 0) {
                    if (errno == EINTR)
                        continue;
                    fail(errno, FileOperation::write, to);
                }
                written += put;
            }
        }
    }
    // Write errors the system held back can surface here, and then the copy is removed too.
    if (::fsync(target.get()) != 0)
        fail(errno, FileOperation::write, to);
}

std::optional<fs::path> coordinatedTrash(const fs::path& item)
{
    return Trash::moveToTrash(item);
}

void createFolder(const fs::path& url, const std::string& name)
{
    if (::mkdir(url.c_str(), 0777) == 0)
        return;
    if (errno == EEXIST)
        throw FileCommandError::nameTaken(name);
    throwErrno(errno, FileOperation::write, url);
}

// Lists the whole folder before deleting anything: with ".directory" and "notes.md" inside, the
// answer is false and both stay.
bool removeIfOnlyHiddenItems(const fs::path& folder)
{
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory)
        throwErrno(errno, FileOperation::read, folder);
    std::vector<std::string> junk;
    // readdir returns null both at the end and on an error; only errno tells them apart.
    errno = 0;
    while (auto* entry = ::readdir(directory.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!isJunk(name))
            return false;
        auto status = statusOf(folder / name);
        // A folder or link that merely bears a junk name counts as content and keeps the folder.
        if (!status || !S_ISREG(status->st_mode))
            return false;
        junk.push_back(name);
    }
    if (errno != 0)
        throwErrno(errno, FileOperation::read, folder);
    directory.reset();
    // Results are ignored because a file that could not be removed makes the rmdir below fail.
    for (const auto& name : junk)
        ::unlinkat(AT_FDCWD, (folder / name).c_str(), 0);
    if (::rmdir(folder.c_str()) == 0)
        return true;
    // Something arrived meanwhile: the folder is in use again and stays.
    if (errno == ENOTEMPTY || errno == EEXIST)
        return false;
    throwErrno(errno, FileOperation::write, folder);
}

void writeNewFile(const fs::path& url, std::span<const std::uint8_t> data)
{
    auto access = FileCoordinator::shared().coordinateWriting(url);
    FileDescriptor file(::open(url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!file) {
        if (errno == EEXIST)
            throw FileCommandError::nameTaken(url.filename().string());
        throwErrno(errno, FileOperation::write, url);
    }
    auto fail = [&](int error) {
        ::unlink(url.c_str());
        throwErrno(error, FileOperation::write, url);
    };
    for (std::size_t written = 0; written < data.size();) {
        ssize_t put = ::write(file.get(), data.data() + written, data.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        written += static_cast<std::size_t>(put);
    }
    if (::fsync(file.get()) != 0)
        fail(errno);
}

// Takes one of three ways: writes `data` when the trashed item is gone or unknown, lets Trash put
// it back when its recorded path matches, and otherwise moves it by hand.
void restoreFromTrash(const std::optional<fs::path>& source, const fs::path& formerURL, std::span<const std::uint8_t> data)
{
    if (!source || !statusOf(*source)) {
        writeNewFile(formerURL, data);
        return;
    }
    if (Trash::isInTrash(*source) && Trash::originalPath(*source) == formerURL) {
        try {
            Trash::putBack(*source);
        } catch (const FileAccessError& error) {
            if (error.code() == FileAccessErrorCode::destinationExists)
                throw FileCommandError::nameTaken(formerURL.filename().string());
            throw;
        }
        return;
    }
    moveWithoutReplacing(*source, formerURL);
    if (Trash::isInTrash(*source)) {
        // The record sits beside the trash's files folder: for files/notes.md it is
        // info/notes.md.trashinfo. It goes only after the move succeeded, so a failed move leaves
        // the trashed item with its record.
        auto info = source->parent_path().parent_path() / "info" / (source->filename().string() + ".trashinfo");
        ::unlink(info.c_str());
    }
}

}
