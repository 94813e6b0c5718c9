#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ostrel::trash {

enum class Create { no, yes };

// $XDG_DATA_HOME/Trash, or ~/.local/share/Trash.
std::filesystem::path homeTrashFolder();

// The trash of the volume whose top folder is `topFolder` for user `uid`, checked as the freedesktop
// rules demand (no symbolic links, the right owner, a sticky shared .Trash). Empty when none is usable.
std::optional<std::filesystem::path> volumeTrashFolder(const std::filesystem::path& topFolder, uid_t uid, Create create);

// Percent-encoding of a path for the Path key: everything but unreserved characters and '/' is escaped.
std::string encodePath(std::string_view path);
// Empty when an escape is malformed or decodes to a NUL.
std::optional<std::string> decodePath(std::string_view encoded);

// The Path value of a .trashinfo text; empty when the text is not a trash info record.
std::optional<std::string> pathFromTrashInfo(std::string_view contents);

// Where the item recorded by `contents` (a .trashinfo of `trashFolder`) came from. Relative paths are
// taken from the volume's top folder and may not leave it. Empty when the record is unusable.
std::optional<std::filesystem::path> originalFromRecord(const std::filesystem::path& trashFolder, std::string_view contents);

}
