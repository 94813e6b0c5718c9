#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

// What a file or folder looked like when something was made from it: a stamp taken later that
// differs says that it changed (or appeared, or went away) since.
struct FileStamp {
    std::string path;
    bool exists = false;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    std::int64_t size = 0;
    std::uint64_t inode = 0;

    // Follows symbolic links, as fontconfig does when it reads its files.
    static FileStamp of(std::string path);

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

}
