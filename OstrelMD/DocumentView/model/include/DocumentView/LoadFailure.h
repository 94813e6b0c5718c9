#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace ostrel {

// How the pane's load treats a failure of locating or reading a local document.
enum class LoadFailure {
    // The library store reports the file missing.
    missing,
    // The file exists but may not be read (EACCES, EPERM).
    noPermission,
    // The file is larger than the most the application reads (CoordinatedFile::maximumSize).
    tooLarge,
    other,
};

LoadFailure classifyLoadFailure(std::exception_ptr failure);
// What the pane says of a file above the read limit: its name and the limit, in plain words.
std::string tooLargeMessage(const std::filesystem::path& file);
// The file a FileError names; empty for any other failure.
std::filesystem::path failedFile(std::exception_ptr failure);
// The failure's own description, for the log.
std::string describeLoadFailure(std::exception_ptr failure);

}
