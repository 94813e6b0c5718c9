#pragma once

#include <filesystem>
#include <string>

namespace ostrel {

// Cloud-only files do not exist here: every document's contents are on this computer, so no
// download is ever needed. The operations stay so that the document view reads the same.
class ICloudDownload {
public:
    struct TimedOut { };

    static bool needsDownload(const std::filesystem::path&, const std::filesystem::path&) { return false; }
    static void download(const std::filesystem::path&, const std::filesystem::path&) { }

    ICloudDownload() = delete;
};

// Whether `path` lies on a removable drive that is not connected: below /media/$USER,
// /run/media/$USER or /mnt, on a drive folder that is not mounted (per `mountInfo`, the
// format of /proc/self/mountinfo) and is missing or empty. Any other path gives false.
bool isOnMissingVolume(const std::string& path, const std::filesystem::path& mountInfo = "/proc/self/mountinfo");

}
