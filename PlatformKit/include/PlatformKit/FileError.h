#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace ostrel {

// The file failures that callers branch on. Anything else is "unknown" for the
// direction (read or write) in which it happened.
enum class FileErrorCode {
    noSuchFile,
    readNoPermission,
    writeNoPermission,
    isFolder,
    notRegularFile,
    tooLarge,
    readUnknown,
    writeUnknown,
};

enum class FileOperation { read, write };

class FileError : public std::exception {
public:
    FileError(FileErrorCode code, std::filesystem::path path, int systemError = 0);

    // Maps an errno value seen while reading or writing `path`.
    static FileError fromErrno(int systemError, FileOperation operation, std::filesystem::path path);

    FileErrorCode code() const { return m_code; }
    const std::filesystem::path& path() const { return m_path; }
    int systemError() const { return m_systemError; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    FileErrorCode m_code;
    std::filesystem::path m_path;
    int m_systemError;
    std::string m_message;
};

}
