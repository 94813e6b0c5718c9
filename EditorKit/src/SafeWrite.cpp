#include <EditorKit/SafeWrite.h>

#include <EditorKit/DocumentSession.h>
#include <FileAccessKit/CoordinatedFile.h>
#include <FileAccessKit/FileCoordinator.h>
#include <PlatformKit/FileDescriptor.h>
#include <PlatformKit/FileError.h>
#include <PlatformKit/Sha256.h>

#include "SafeWritePrivate.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ostrel {

namespace fs = std::filesystem;

SafeWriteFaults& safeWriteFaults()
{
    static SafeWriteFaults faults;
    return faults;
}

namespace {

// A failure that the in-place fallback may answer: the folder refused the replacement.
struct ReplacementRefused {
    int systemError;
};

bool isPermissionRefusal(int error)
{
    return error == EACCES || error == EPERM;
}

[[noreturn]] void throwWriteError(int error, const fs::path& path)
{
    throw FileError::fromErrno(error, FileOperation::write, path);
}

// Writes everything; returns 0 or the errno. `limit` cuts the write short for injected faults.
int writeAll(int fd, std::span<const std::uint8_t> bytes, off_t offset, std::optional<std::size_t> limit = {})
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1 << 20);
        if (limit) {
            if (done >= *limit)
                return EIO;
            chunk = std::min(chunk, *limit - done);
        }
        ssize_t count = ::pwrite(fd, bytes.data() + done, chunk, offset + off_t(done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        done += std::size_t(count);
    }
    return 0;
}

void syncFolder(const fs::path& folder)
{
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

// The file a write must change: links are followed (the link itself stays), relative targets
// resolve against the link's folder. A chain that does not end is left to fail at open.
fs::path writeTarget(const fs::path& path)
{
    fs::path current = fs::absolute(path);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error)) || error)
            return current;
        fs::path next = fs::read_symlink(current, error);
        if (error)
            return current;
        current = next.is_absolute() ? next : current.parent_path() / next;
        current = current.lexically_normal();
    }
    return current;
}

// Hands the bytes of the file at `path` to `take` a piece at a time, after its size to `sized`, when
// it is a readable regular file of at most the coordinated size; false otherwise.
template<class Sized, class Take>
bool readRegularFile(const fs::path& path, Sized sized, Take take)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    sized(std::size_t(info.st_size));
    std::size_t total = 0;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        total += std::size_t(count);
        if (total > CoordinatedFile::maximumSize)
            return false;
        take(std::span<const std::uint8_t>(buffer, std::size_t(count)));
    }
}

// The file's bytes when it is a readable regular file, else nothing. The caller holds the write claim,
// so this reads without claiming again.
std::optional<std::vector<std::uint8_t>> readCurrent(const fs::path& path)
{
    std::vector<std::uint8_t> bytes;
    if (!readRegularFile(path, [&](std::size_t size) { bytes.reserve(std::min(size, CoordinatedFile::maximumSize)); },
            [&](std::span<const std::uint8_t> piece) { bytes.insert(bytes.end(), piece.begin(), piece.end()); }))
        return std::nullopt;
    return bytes;
}

// The SHA-256 of the file's bytes when it is a readable regular file, else nothing: readCurrent()
// without holding the bytes.
std::optional<Sha256Digest> hashCurrent(const fs::path& path)
{
    Sha256 hasher;
    if (!readRegularFile(path, [](std::size_t) { }, [&](std::span<const std::uint8_t> piece) { hasher.update(piece); }))
        return std::nullopt;
    return hasher.finish();
}

// A new hidden file beside `target` with the bytes, permission bits and attributes, synced and renamed
// over `target`. Throws ReplacementRefused when the folder refuses, FileError for anything else; the
// temporary file never outlives a failure, and what killed saves of `target` left is removed first.
void replaceByRename(std::span<const std::uint8_t> bytes, const fs::path& target, std::optional<mode_t> mode,
    const SafeWrite::ExtendedAttributes& attributes)
{
    const fs::path folder = target.parent_path();
    std::string pattern = safeWriteTemporaryPattern(target);
    if (safeWriteFaults().refuseReplacement)
        throw ReplacementRefused { EACCES };
    removeStaleSafeWriteTemporaries(target);
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd) {
        int error = errno;
        if (isPermissionRefusal(error))
            throw ReplacementRefused { error };
        throwWriteError(error, target);
    }
    const fs::path temporary = pattern;
    // The lock lives on this second descriptor until the rename, after `fd` has been closed.
    FileDescriptor locked;
    if (lockSafeWriteTemporary(fd.get()))
        locked = FileDescriptor(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    auto fail = [&](int error) {
        fd.reset();
        ::unlink(temporary.c_str());
        throwWriteError(error, target);
    };
    if (int error = writeAll(fd.get(), bytes, 0))
        fail(error);
    if (safeWriteFaults().temporaryWritten)
        safeWriteFaults().temporaryWritten();
    // A new file gets the permissions a plain create would give; mkostemp makes it 0600.
    mode_t wanted = mode.value_or([] {
        mode_t mask = ::umask(0);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }());
    ::fchmod(fd.get(), wanted);
    for (const auto& [name, value] : attributes)
        ::fsetxattr(fd.get(), name.c_str(), value.data(), value.size(), 0);
    if (::fsync(fd.get()) != 0)
        fail(errno);
    if (!fd.close())
        fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        if (isPermissionRefusal(error))
            throw ReplacementRefused { error };
        throwWriteError(error, target);
    }
    syncFolder(folder);
}

// Writes over the existing file without truncating first, so a failure midway can be undone with
// the original bytes.
void writeInPlace(std::span<const std::uint8_t> bytes, const fs::path& target,
    std::optional<std::vector<std::uint8_t>> original)
{
    if (!original)
        original = readCurrent(target);
    FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd)
        throwWriteError(errno, target);
    int error = writeAll(fd.get(), bytes, 0, safeWriteFaults().failInPlaceWriteAfter);
    if (!error && ::ftruncate(fd.get(), off_t(bytes.size())) != 0)
        error = errno;
    if (!error && ::fsync(fd.get()) != 0)
        error = errno;
    if (!error)
        return;
    if (original) {
        if (writeAll(fd.get(), *original, 0) == 0 && ::ftruncate(fd.get(), off_t(original->size())) == 0)
            ::fsync(fd.get());
        else
            DocumentSession::logger().error("Writing in place failed and the old content could not be put back: %{public}s",
                target);
    }
    throwWriteError(error, target);
}

// A file the person may not write is not replaced: a rename in a writable folder would put a
// new file in place of one they protected. No write bit at all refuses even the super-user.
bool mayWrite(const fs::path& target, const struct stat& info)
{
    return (info.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

void replaceKeeping(std::span<const std::uint8_t> bytes, const fs::path& path,
    std::optional<std::vector<std::uint8_t>> original)
{
    const fs::path target = writeTarget(path);
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        int error = errno;
        if (error != ENOENT)
            throwWriteError(error, target);
        try {
            replaceByRename(bytes, target, std::nullopt, {});
        } catch (const ReplacementRefused& refusal) {
            throwWriteError(refusal.systemError, target);
        }
        return;
    }
    if (S_ISDIR(info.st_mode))
        throw FileError(FileErrorCode::isFolder, target);
    if (!S_ISREG(info.st_mode))
        throw FileError(FileErrorCode::notRegularFile, target);
    if (!mayWrite(target, info))
        throwWriteError(EACCES, target);
    const mode_t mode = info.st_mode & 07777;
    const auto attributes = SafeWrite::readExtendedAttributes(target);
    try {
        replaceByRename(bytes, target, mode, attributes);
    } catch (const ReplacementRefused&) {
        DocumentSession::logger().info("Replacing was refused. Writing in place.");
        writeInPlace(bytes, target, std::move(original));
        ::chmod(target.c_str(), mode);
        SafeWrite::writeExtendedAttributes(attributes, target);
    }
}

}

SafeWrite::Result SafeWrite::write(std::span<const std::uint8_t> bytes, const fs::path& path,
    const std::optional<Sha256Digest>& expected)
{
    auto claim = FileCoordinator::shared().coordinateWriting(path);
    if (!expected) {
        replaceKeeping(bytes, path, std::nullopt);
        return Result::written();
    }
    // The file is hashed as it is read, not held while the new bytes are written: a long file was
    // held once more for the whole write. Its bytes are read only for a conflict, and by the write
    // in place that may need to put them back.
    const fs::path target = writeTarget(path);
    const auto current = hashCurrent(target);
    if (!current)
        return Result::conflict(std::nullopt);
    if (*current != *expected)
        return Result::conflict(readCurrent(target));
    replaceKeeping(bytes, path, std::nullopt);
    return Result::written();
}

void SafeWrite::replace(std::span<const std::uint8_t> bytes, const fs::path& path)
{
    replaceKeeping(bytes, path, std::nullopt);
}

SafeWrite::ExtendedAttributes SafeWrite::readExtendedAttributes(const fs::path& path)
{
    ExtendedAttributes attributes;
    if (path.empty())
        return attributes;
    ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size <= 0)
        return attributes;
    std::string names(std::size_t(size), '\0');
    if (::listxattr(path.c_str(), names.data(), names.size()) != size)
        return attributes;
    for (std::size_t start = 0; start < names.size();) {
        std::size_t end = names.find('\0', start);
        if (end == std::string::npos)
            end = names.size();
        std::string name = names.substr(start, end - start);
        start = end + 1;
        if (name.empty())
            continue;
        ssize_t valueSize = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (valueSize < 0)
            continue;
        std::vector<std::uint8_t> value(static_cast<std::size_t>(valueSize));
        if (::getxattr(path.c_str(), name.c_str(), value.data(), value.size()) != valueSize)
            continue;
        attributes.emplace(std::move(name), std::move(value));
    }
    return attributes;
}

void SafeWrite::writeExtendedAttributes(const ExtendedAttributes& attributes, const fs::path& path)
{
    if (path.empty())
        return;
    for (const auto& [name, value] : attributes)
        ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0);
}

}
