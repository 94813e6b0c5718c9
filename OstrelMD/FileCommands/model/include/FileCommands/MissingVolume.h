#pragma once

#include <filesystem>
#include <string>

namespace ostrel {

// Whether `path` lies on a removable drive that is not connected: below /media/$USER,
// /run/media/$USER or /mnt, on a drive folder that is not mounted (per `mountInfo`, the
// format of /proc/self/mountinfo) and is missing or empty. Any other path gives false.
bool isOnMissingVolume(const std::string& path, const std::filesystem::path& mountInfo = "/proc/self/mountinfo");

}
