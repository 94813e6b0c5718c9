#pragma once

#include <PlatformKitTesting/TemporaryFolder.h>

#include <filesystem>
#include <string_view>

namespace ostrel::bench {

// A folder for one benchmark's files under a temporary root that is removed, with everything in
// it, when the run ends: trees of 200,000 entries must not stay behind in $TMPDIR.
inline std::filesystem::path scratchFolder(std::string_view name)
{
    static const ostrel::testing::TemporaryFolder root;
    auto folder = root / name;
    std::filesystem::create_directories(folder);
    return folder;
}

}
