#pragma once

#include <PlatformKit/Task.h>
#include <PlatformKit/Uuid.h>

#include <filesystem>
#include <optional>

namespace ostrel {

class AppModel;

// Where a missing file was last, whether that folder is still there, and the nearest existing
// directory above it (one with at least three path components: "/", "/home" and "/media" never
// count, so a folder on a volume that is not mounted has none).
struct MissingFolder {
    std::filesystem::path folder;
    bool exists = false;
    std::optional<std::filesystem::path> nearest;

    // None when the model has no path for the pointer. The walk runs on the model's pool,
    // under the lease of the grant that covers the file.
    static Task<std::optional<MissingFolder>> of(Uuid pointer, AppModel& model);
    static MissingFolder inspect(const std::filesystem::path& folder,
        const std::optional<std::filesystem::path>& scope);
    // Looks at the disk; blocking.
    static MissingFolder inspect(const std::filesystem::path& folder);

    friend bool operator==(const MissingFolder&, const MissingFolder&) = default;
};

}
