#pragma once

#include <PlatformKit/Uuid.h>

#include <cstdint>
#include <string>

namespace ostrel {

// A granted folder as the settings list it.
struct FolderGrant {
    // The folder root.
    Uuid id;
    std::string path;
    // Library documents below the folder.
    std::int64_t files = 0;
    // A project watches the folder.
    bool watched = false;

    // A grant in use cannot be removed.
    bool inUse() const { return files > 0 || watched; }

    friend bool operator==(const FolderGrant&, const FolderGrant&) = default;
};

}
