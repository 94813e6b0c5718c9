#include "PreviewText.h"

#include <PlatformKit/FileError.h>

#include <glib.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

std::string readBytes(const std::filesystem::path& file)
{
    int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        throw FileError::fromErrno(errno, FileOperation::read, file);
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer { descriptor };

    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        throw FileError::fromErrno(errno, FileOperation::read, file);
    if (S_ISDIR(status.st_mode))
        throw FileError(FileErrorCode::isFolder, file);
    if (!S_ISREG(status.st_mode))
        throw FileError(FileErrorCode::notRegularFile, file);
    if (static_cast<uintmax_t>(status.st_size) > maximumPreviewBytes)
        throw FileError(FileErrorCode::tooLarge, file);

    std::string bytes;
    char buffer[65536];
    while (true) {
        ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::fromErrno(errno, FileOperation::read, file);
        }
        if (count == 0)
            break;
        // The file may grow while it is read; the cap holds all the same.
        if (bytes.size() + static_cast<size_t>(count) > maximumPreviewBytes)
            throw FileError(FileErrorCode::tooLarge, file);
        bytes.append(buffer, static_cast<size_t>(count));
    }
    return bytes;
}

std::optional<std::string> converted(std::string_view bytes, const char* from)
{
    gsize written = 0;
    GError* error = nullptr;
    gchar* text = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", from, nullptr, &written, &error);
    if (!text) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::string result(text, written);
    g_free(text);
    return result;
}

std::string lossyUTF8(std::string_view bytes)
{
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

std::string decoded(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    else if (bytes.starts_with("\xFF\xFE"))
        return converted(bytes.substr(2), "UTF-16LE").value_or(std::string());
    else if (bytes.starts_with("\xFE\xFF"))
        return converted(bytes.substr(2), "UTF-16BE").value_or(std::string());
    if (g_utf8_validate_len(bytes.data(), bytes.size(), nullptr))
        return std::string(bytes);
    if (auto text = converted(bytes, "WINDOWS-1252"))
        return *text;
    return lossyUTF8(bytes);
}

}

std::string readPreviewText(const std::filesystem::path& file)
{
    return decoded(readBytes(file));
}

}
