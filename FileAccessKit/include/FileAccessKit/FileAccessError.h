/*
 * Carries a failure as a code to branch on, the path concerned and a stored message, which what()
 * returns without building anything.
 */
#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace ostrel {

// Failures of FileAccessKit's own making. Failures of the file system itself are FileError (PlatformKit).
enum class FileAccessErrorCode {
    notABookmark,
    unsupportedBookmarkVersion,
    volumeNotMounted,
    itemNotFound,
    trashUnavailable,
    notInTrash,
    trashInfoUnreadable,
    destinationExists,
};

class FileAccessError : public std::exception {
public:
    // The path may be empty: bookmark decoding works from bytes alone and passes {}.
    FileAccessError(FileAccessErrorCode code, std::filesystem::path path, std::string detail = {});

    FileAccessErrorCode code() const { return m_code; }
    const std::filesystem::path& path() const { return m_path; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    FileAccessErrorCode m_code;
    std::filesystem::path m_path;
    // what() points into this string, so the pointer must not outlive the exception.
    std::string m_message;
};

}
