#pragma once

#include <PlatformKit/Uuid.h>

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// One node of a project tree as the views get it.
struct TreeNode {
    enum class Kind { group, filePointer, watchedFolder };

    Uuid id;
    Uuid projectID;
    std::optional<Uuid> parentID;
    Kind kind = Kind::group;
    std::optional<std::string> title;
    std::optional<Uuid> pointerID;
    // The file or folder name looked up for the pointer.
    std::optional<std::string> fileName;
    std::optional<std::string> icon;

    static std::string_view rawValue(Kind kind);
    // Exactly "group", "filePointer" or "watchedFolder"; empty for anything else.
    static std::optional<Kind> kindFromRawValue(std::string_view raw);

    // The title, else the file name, else "Group" or "File".
    std::string displayTitle() const;

    friend bool operator==(const TreeNode&, const TreeNode&) = default;
};

}
