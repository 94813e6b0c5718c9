#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace ostrel {

// The disk steps of the file and folder commands. None of them ever replaces an existing item:
// moves are renameat2(RENAME_NOREPLACE), new files are created with O_EXCL. All block; call them
// off the main thread. Failures: FileCommandError where the user must be told something of
// ours (a taken name, another drive), FileError from the system otherwise.

// `path` without a trailing separator and with "." and ".." folded, for comparing folders.
std::filesystem::path standardizedPath(const std::filesystem::path& path);

// Whether both items lie on one file system. Throws FileError when either cannot be examined.
bool sameVolume(const std::filesystem::path& first, const std::filesystem::path& second);

// Moves `from` to `to`. An existing item at `to` gives FileCommandError::nameTaken with its name,
// unless it is the very same file (a change of letter case on a volume that ignores case); an
// item that appears there meanwhile gives the same error. Another file system gives
// FileCommandError::otherDrive.
void guardedMove(const std::filesystem::path& from, const std::filesystem::path& to);

// The same move without the name check: still refuses to replace anything.
void moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the regular file `from` to the new file `to` (created exclusively; nameTaken when it
// exists). A partial copy is removed.
void coordinatedCopy(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves the item to its volume's Trash; the item's place there.
std::optional<std::filesystem::path> coordinatedTrash(const std::filesystem::path& item);

// Creates the folder `url` (not its parents). An existing item gives nameTaken with `name`.
void createFolder(const std::filesystem::path& url, const std::string& name);

// Removes `folder` when it is empty or holds only files a file manager leaves behind
// (".DS_Store", ".directory"); anything else in it, a ".git" folder included, keeps it. Never
// removes recursively. Returns whether the folder is gone. Throws FileError when it cannot be
// listed.
bool removeIfOnlyHiddenItems(const std::filesystem::path& folder);

// Writes `data` to the new file `url`; nameTaken when any item is there.
void writeNewFile(const std::filesystem::path& url, std::span<const std::uint8_t> data);

// The undo of a move to the Trash: moves `source` (the item in the Trash, or wherever the
// document is now) back to `formerURL`, or, when there is no such item any more, writes the
// kept bytes there. Never replaces an item that now occupies `formerURL`: that gives nameTaken.
// A restored Trash item loses its .trashinfo record.
void restoreFromTrash(const std::optional<std::filesystem::path>& source, const std::filesystem::path& formerURL,
    std::span<const std::uint8_t> data);

}
