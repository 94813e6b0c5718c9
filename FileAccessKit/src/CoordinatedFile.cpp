#include <FileAccessKit/CoordinatedFile.h>

#include <PlatformKit/FileDescriptor.h>

#include <FileAccessKit/FileCoordinator.h>
#include <PlatformKit/FileError.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

template<class Buffer>
Buffer readWhole(const std::filesystem::path& path, std::uint64_t limit)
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

    Buffer bytes;
    // The file may grow while it is read; read until the end, within the limit.
    bytes.resize(static_cast<size_t>(status.st_size) + 1);
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > limit)
                throw FileError(FileErrorCode::tooLarge, path, EFBIG);
            bytes.resize(std::min<std::uint64_t>(bytes.size() * 2, limit + 1));
        }
        ssize_t count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::fromErrno(errno, FileOperation::read, path);
        }
        if (count == 0)
            break;
        filled += static_cast<size_t>(count);
    }
    if (filled > limit)
        throw FileError(FileErrorCode::tooLarge, path, EFBIG);
    bytes.resize(filled);
    return bytes;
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

}
