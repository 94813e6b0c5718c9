#pragma once

#include <ProjectKit/Reconciler.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace ostrel {

// The modification time a stat() gave, to the microsecond the library keeps.
LibraryDate modificationDateOf(const struct stat& status);

// checkFile for a file whose stat() already succeeded: `status` is what it gave for `path`.
// A pass checks thousands of unchanged files, each with that one look only.
ReconcileResult::Pointer checkExaminedFile(const std::string& path, const struct stat& status,
    const ReconcileRoot::Pointer& pointer, bool moved);

// A bookmark for `path`, or empty when the bookmark service cannot make one.
std::optional<Bytes> tryMakeBookmark(BookmarkService& bookmarks, const std::filesystem::path& path);

}
