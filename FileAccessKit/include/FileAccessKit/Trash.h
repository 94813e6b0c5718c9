#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace ostrel {

// The user's Trash as desktops on Linux share it: the home trash ($XDG_DATA_HOME/Trash) for items on
// the home file system, and a trash at the top of every other volume ($topdir/.Trash/$uid when the
// administrator made .Trash a sticky folder, else $topdir/.Trash-$uid). Each trash folder holds the
// items in "files" and where they came from in "info/NAME.trashinfo".
class Trash {
public:
    // The trash folder (holding "files" and "info") that takes `item`, created if missing. Empty when
    // the item's volume offers no usable trash.
    static std::optional<std::filesystem::path> folderFor(const std::filesystem::path& item);

    // The trash folders that exist and could hold items from the volume of `path`: the home trash and
    // that volume's own. Creates nothing.
    static std::vector<std::filesystem::path> existingFoldersFor(const std::filesystem::path& path);

    // Whether `path` lies inside the "files" folder of one of this user's trash folders.
    static bool isInTrash(const std::filesystem::path& path);

    // Moves `item` into its volume's trash and returns its new path. Never copies: an item that cannot
    // be renamed into a trash on its own volume stays where it is. Throws FileError when the item is
    // missing or cannot be moved, FileAccessError(trashUnavailable) when there is no trash for it.
    static std::filesystem::path moveToTrash(const std::filesystem::path& item);

    // Where a trashed item came from, from its .trashinfo; empty when `trashedItem` is not a trashed
    // item or its record cannot be read.
    static std::optional<std::filesystem::path> originalPath(const std::filesystem::path& trashedItem);

    // Moves a trashed item back to where it came from (recreating missing parent folders) and deletes its
    // .trashinfo; returns the restored path. Never overwrites: an item already there fails with
    // FileAccessError(destinationExists). Throws FileAccessError(notInTrash) for an item that is not in
    // a trash, FileAccessError(trashInfoUnreadable) when its record is missing or bad, FileError when
    // the move fails.
    static std::filesystem::path putBack(const std::filesystem::path& trashedItem);

    Trash() = delete;
};

}
