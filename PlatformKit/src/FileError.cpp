/*
 * Turns errno values and error codes into one exception type with a readable sentence. fromErrno()
 * picks the code from the error and the direction of the operation; the constructor then has
 * describe() build the message once and stores it beside the path and the errno value.
 */
#include <PlatformKit/FileError.h>

#include <cerrno>
#include <cstring>

namespace ostrel {

namespace {

std::string describe(FileErrorCode code, const std::filesystem::path& path, int systemError)
{
    // Shows the last component only: /a/notes.txt gives notes.txt. A path that ends in a slash,
    // such as /a/, has no filename, so the whole path is shown.
    std::string name = path.filename().string();
    if (name.empty())
        name = path.string();
    std::string text;
    // There is no default, so a code added without a case here gets an empty message.
    switch (code) {
    case FileErrorCode::noSuchFile:
        text = "The file \"" + name + "\" doesn't exist.";
        break;
    case FileErrorCode::readNoPermission:
        text = "The file \"" + name + "\" couldn't be opened because you don't have permission to view it.";
        break;
    case FileErrorCode::writeNoPermission:
        text = "You don't have permission to save the file \"" + name + "\".";
        break;
    case FileErrorCode::isFolder:
        text = "\"" + name + "\" is a folder, not a file.";
        break;
    case FileErrorCode::notRegularFile:
        text = "\"" + name + "\" is not a regular file.";
        break;
    case FileErrorCode::tooLarge:
        text = "The file \"" + name + "\" is too large.";
        break;
    case FileErrorCode::readUnknown:
        text = "The file \"" + name + "\" couldn't be read.";
        break;
    case FileErrorCode::writeUnknown:
        text = "The file \"" + name + "\" couldn't be saved.";
        break;
    }
    // The other codes already state their reason in the sentence; 0 stands for no errno.
    if (systemError != 0 && (code == FileErrorCode::readUnknown || code == FileErrorCode::writeUnknown))
        text += std::string(" (") + std::strerror(systemError) + ")";
    return text;
}

}

// describe() is given m_path because `path` has been moved from by then. This needs m_code and
// m_path to be declared ahead of m_message.
FileError::FileError(FileErrorCode code, std::filesystem::path path, int systemError)
    : m_code(code)
    , m_path(std::move(path))
    , m_systemError(systemError)
    , m_message(describe(m_code, m_path, systemError))
{
}

FileError FileError::fromErrno(int systemError, FileOperation operation, std::filesystem::path path)
{
    // Matters for permission and unknown errors only: EACCES becomes readNoPermission or
    // writeNoPermission, while ENOENT is noSuchFile both ways.
    bool reading = operation == FileOperation::read;
    switch (systemError) {
    case ENOENT:
    case ENOTDIR:
        return FileError(FileErrorCode::noSuchFile, std::move(path), systemError);
    case EACCES:
    case EPERM:
    case EROFS:
        return FileError(reading ? FileErrorCode::readNoPermission : FileErrorCode::writeNoPermission,
            std::move(path), systemError);
    case EISDIR:
        return FileError(FileErrorCode::isFolder, std::move(path), systemError);
    case EFBIG:
        return FileError(FileErrorCode::tooLarge, std::move(path), systemError);
    default:
        return FileError(reading ? FileErrorCode::readUnknown : FileErrorCode::writeUnknown, std::move(path),
            systemError);
    }
}

}
