#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// The folder a file dialog starts in: the folder of the most recent document that is not on a
// removable or network mount and whose folder still exists; none when no path qualifies, and the
// dialog starts where it would.
// `mountRoots` are the removable-media folders (by default /media, /run/media and /mnt) and the
// desktop's network-share mounts (gvfs under the runtime folder).
std::optional<std::filesystem::path> defaultOpenFolder(const std::vector<std::string>& recentPaths);
std::optional<std::filesystem::path> defaultOpenFolder(const std::vector<std::string>& recentPaths,
    const std::vector<std::filesystem::path>& mountRoots);

// The folder roots defaultOpenFolder() skips on this machine.
std::vector<std::filesystem::path> removableMountRoots();

}
