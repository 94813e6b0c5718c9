#pragma once

#include <ProjectKit/LibraryDate.h>

#include <PlatformKit/Uuid.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// Something this device noticed about a library document or a watched folder, shown under
// "Moved and Missing" until the user dismisses it.
struct Notice {
    enum class Kind { moved, inTrash, missing, folderGone };

    Uuid id;
    Kind kind = Kind::moved;
    std::string name;
    std::optional<Uuid> pointerID;
    std::optional<Uuid> rootID;
    std::optional<std::string> newPath;
    std::optional<std::int64_t> fileCount;
    LibraryDate at;

    // The row's text, e.g. "Moved to ~/Notes/a.md" or "Folder no longer found. It held 3 files.".
    std::string message() const;
    // The same with `home` as the folder abbreviated to "~".
    std::string message(std::string_view home) const;

    friend bool operator==(const Notice&, const Notice&) = default;
};

std::string_view rawValue(Notice::Kind kind);
std::optional<Notice::Kind> noticeKindFromRawValue(std::string_view raw);

}
