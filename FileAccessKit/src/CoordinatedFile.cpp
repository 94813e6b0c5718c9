#include <FileAccessKit/CoordinatedFile.h>

#include <PlatformKit/FileDescriptor.h>

#include <FileAccessKit/FileCoordinator.h>
#include <PlatformKit/FileError.h>
#include <PlatformKit/Sha256.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

// Opens the file under its read claim, refuses what is not a regular file within `limit`, and
// hands the open file and its size as it stands to `reading`, whose result it returns.
template<class Reading>
auto withOpenFile(const std::filesystem::path& path, std::uint64_t limit, Reading reading)
{
    auto access = FileCoordinator::shared().coordinateReading(path);
    // O_NONBLOCK keeps a FIFO without a writer from holding the open; the type check below then refuses it.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        int error = errno;
        if (error == ENXIO || error == ENODEV)
            throw FileError(FileErrorCode::notRegularFile, path, error);
        throw FileError::fromErrno(error, FileOperation::read, path);
    }
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        throw FileError::fromErrno(errno, FileOperation::read, path);
    if (S_ISDIR(status.st_mode))
        throw FileError(FileErrorCode::isFolder, path, EISDIR);
    if (!S_ISREG(status.st_mode))
        throw FileError(FileErrorCode::notRegularFile, path);
    if (static_cast<std::uint64_t>(status.st_size) > limit)
        throw FileError(FileErrorCode::tooLarge, path, EFBIG);
    return reading(file.get(), static_cast<std::uint64_t>(status.st_size));
}

// The bytes `read` gives, `count` at most, retried when interrupted; 0 at the end.
std::size_t readSome(int file, std::uint8_t* into, std::size_t count, const std::filesystem::path& path)
{
    for (;;) {
        ssize_t read = ::read(file, into, count);
        if (read >= 0)
            return static_cast<std::size_t>(read);
        if (errno != EINTR)
            throw FileError::fromErrno(errno, FileOperation::read, path);
    }
}

template<class Buffer>
Buffer readWhole(const std::filesystem::path& path, std::uint64_t limit)
{
    return withOpenFile(path, limit, [&](int file, std::uint64_t size) {
        Buffer bytes;
        // The file may grow while it is read; read until the end, within the limit.
        bytes.resize(static_cast<size_t>(size) + 1);
        size_t filled = 0;
        for (;;) {
            if (filled == bytes.size()) {
                if (bytes.size() > limit)
                    throw FileError(FileErrorCode::tooLarge, path, EFBIG);
                bytes.resize(std::min<std::uint64_t>(bytes.size() * 2, limit + 1));
            }
            const std::size_t count = readSome(file, reinterpret_cast<std::uint8_t*>(bytes.data()) + filled, bytes.size() - filled, path);
            if (count == 0)
                break;
            filled += count;
        }
        if (filled > limit)
            throw FileError(FileErrorCode::tooLarge, path, EFBIG);
        bytes.resize(filled);
        return bytes;
    });
}

}

std::vector<std::uint8_t> CoordinatedFile::read(const std::filesystem::path& path, std::uint64_t limit)
{
    return readWhole<std::vector<std::uint8_t>>(path, limit);
}

std::string CoordinatedFile::readString(const std::filesystem::path& path, std::uint64_t limit)
{
    return readWhole<std::string>(path, limit);
}

Sha256Digest CoordinatedFile::sha256(const std::filesystem::path& path, std::uint64_t limit)
{
    return withOpenFile(path, limit, [&](int file, std::uint64_t) {
        // A piece at a time: the whole file read first was held once more beside the document.
        constexpr std::size_t pieceSize = 1 << 20;
        std::vector<std::uint8_t> piece(pieceSize);
        Sha256 hasher;
        std::uint64_t total = 0;
        while (const std::size_t count = readSome(file, piece.data(), piece.size(), path)) {
            total += count;
            if (total > limit)
                throw FileError(FileErrorCode::tooLarge, path, EFBIG);
            hasher.update(std::span<const std::uint8_t>(piece.data(), count));
        }
        return hasher.finish();
    });
}

}
