#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::mounts {

struct MountEntry {
    std::filesystem::path mountPoint;
    std::string fileSystemType;
};

// The mounts this process sees, read from /proc/self/mountinfo (which never triggers an automount).
std::vector<MountEntry> readMountTable();

// Whether something other than an automount trap is mounted at `mountPoint`. "/" always is.
bool isMounted(const std::filesystem::path& mountPoint);

// The top folder of the file system holding `path` (or its nearest existing ancestor): the highest
// ancestor on the same device. Empty when nothing of the path exists.
std::optional<std::filesystem::path> topFolderOf(const std::filesystem::path& path);

}
