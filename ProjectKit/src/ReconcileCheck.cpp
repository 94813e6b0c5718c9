/*
 * Works out the state of a single pointer. checkFile looks at a path and passes an existing item
 * to checkExaminedFile, which compares date, size and hash with the recorded ones. findRelocation
 * starts from the pointer's own bookmark instead, then uses checkFile on the place it leads to and
 * reports a new reference or a relocation. Nothing is stored here: the outcome is returned as a
 * ReconcileResult::Pointer.
 */
#include <ProjectKit/Reconciler.h>

#include "ReconcileCheckPrivate.h"

#include <ProjectKit/PathRules.h>

#include <PlatformKit/Sha256.h>
#include <PlatformKit/Uuid.h>

#include <FileAccessKit/Trash.h>

#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

bool exists(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// Expects an absolute path without a trailing slash: "/a/b" gives "/a", and "/a" gives "/".
std::string parentOf(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::vector<std::string_view> components(std::string_view path, bool keepEmpty)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto slash = path.find('/', start);
        auto part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (keepEmpty || !part.empty())
            parts.push_back(part);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

}

// Upper-case digits are refused, so a hash stored in that form causes a fresh read of the file.
bool isSha256Hex(std::string_view text)
{
    if (text.size() != 64)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Two absent dates are equal, and one absent date differs from any present one. Dates 400
// microseconds apart match; dates exactly one millisecond apart do not.
bool sameModificationTime(const std::optional<LibraryDate>& a, const std::optional<LibraryDate>& b)
{
    if (!a || !b)
        return !a && !b;
    auto difference = *a > *b ? *a - *b : *b - *a;
    return difference < std::chrono::milliseconds(1);
}

// What follows the identifier folder in a container path. For ".../Application/<uuid>/Documents/a"
// the key is "Documents/a", so two paths that differ only in the container's place or identifier
// get equal keys. There is no key when nothing follows the identifier.
std::optional<std::string> containerKey(std::string_view path)
{
    // Empty components are kept so that the key repeats the rest of the path exactly, doubled
    // slashes included.
    auto parts = components(path, true);
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        if ((parts[i - 1] == "Application" || parts[i - 1] == "AppGroup") && Uuid::fromString(parts[i])) {
            std::string key;
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                if (j > i + 1)
                    key += '/';
                key += parts[j];
            }
            return key;
        }
    }
    return std::nullopt;
}

bool isInTrash(const std::filesystem::path& location)
{
    return Trash::isInTrash(location);
}

ReconcileResult::Pointer checkFile(const std::filesystem::path& location, const ReconcileRoot::Pointer& pointer,
    bool moved, BookmarkService&)
{
    const std::string path = location.string();
    struct stat status;
    if (::stat(path.c_str(), &status) == 0)
        return checkExaminedFile(path, status, pointer, moved);
    // errno is saved at once, because the calls below may overwrite it.
    const bool refused = errno == EACCES;
    ReconcileResult::Pointer result;
    result.id = pointer.id;
    auto parent = parentOf(path);
    struct stat parentStatus;
    // The file lies where a bookmark that just resolved leads, so its volume is mounted: it is
    // missing unless its folder, or one above it, cannot be read.
    if (refused || (::stat(parent.c_str(), &parentStatus) == 0 && ::access(parent.c_str(), R_OK | X_OK) != 0))
        result.state = PointerState::accessNeeded;
    else
        result.state = PointerState::missing;
    return result;
}

// A failure to make a bookmark must not end the check, so every exception becomes an empty result.
std::optional<Bytes> tryMakeBookmark(BookmarkService& bookmarks, const std::filesystem::path& path)
{
    try {
        return bookmarks.make(path);
    } catch (...) {
        return std::nullopt;
    }
}

ReconcileResult::Pointer checkExaminedFile(const std::string& path, const struct stat& status,
    const ReconcileRoot::Pointer& pointer, bool moved)
{
    ReconcileResult::Pointer result;
    result.id = pointer.id;
    result.modifiedAt = modificationDateOf(status);
    // The moved state is sticky: once recorded, it is reported again for an item that is found,
    // even if its content has changed meanwhile.
    bool keepsMoved = moved || pointer.previous == PointerState::moved;
    // A folder has no size or hash to compare, so it is never reported as changed.
    if (S_ISDIR(status.st_mode)) {
        result.state = keepsMoved ? PointerState::moved : PointerState::current;
        return result;
    }
    result.size = static_cast<std::int64_t>(status.st_size);

    // A stored hash that is not one (a damaged record) is never trusted: the file is read again.
    bool unchanged = pointer.observedHash && isSha256Hex(*pointer.observedHash)
        && sameModificationTime(result.modifiedAt, pointer.modifiedAt) && pointer.size == result.size;
    // Matching date and size let the recorded hash stand in for reading the file. An absent
    // recorded date or size never matches and forces a read.
    if (unchanged) {
        result.hash = pointer.observedHash;
    } else {
        try {
            result.hash = sha256HexOfFile(path);
        } catch (...) {
            // The item exists but could not be read; its date and size are still returned, without
            // a hash.
            result.state = PointerState::accessNeeded;
            return result;
        }
    }
    // The comparison is with the hash of the last reading, not the last observed one, so a file
    // stays changed across passes until lastReadHash catches up. Without a last reading it counts
    // as current.
    if (keepsMoved)
        result.state = PointerState::moved;
    else if (!pointer.lastReadHash || *pointer.lastReadHash == *result.hash)
        result.state = PointerState::current;
    else
        result.state = PointerState::changed;
    return result;
}

// Resolves the pointer's own bookmark and checks the item there. A reference is returned when the
// place or the bookmark needs renewing; a relocation only when an item of a folder root was found
// in another place outside the trash.
ReconcileResult::Pointer findRelocation(const ReconcileRoot::Pointer& pointer, std::span<const std::uint8_t> bookmark,
    const ReconcileRoot& root, const std::optional<std::string>& rootPath, BookmarkService& bookmarks)
{
    auto check = bookmarks.resolveForCheck(bookmark);
    const auto& resolved = check.resolved;
    if (!resolved) {
        // The bookmark leads nowhere, but something lies at the last known path: that item is
        // adopted and a new bookmark is tried for it.
        if (pointer.refPath && exists(*pointer.refPath)) {
            auto result = checkFile(*pointer.refPath, pointer, false, bookmarks);
            result.ref = ReconcileResult::Ref { *pointer.refPath, tryMakeBookmark(bookmarks, *pointer.refPath) };
            return result;
        }
        ReconcileResult::Pointer result;
        result.id = pointer.id;
        result.state = check.volumeNotMounted ? PointerState::accessNeeded : PointerState::missing;
        return result;
    }

    std::string found = normalisedPath(resolved->url);
    // The lease is held until return, so the bookmark making and file reading below happen under
    // it.
    auto lease = bookmarks.acquire(found);
    // Without a recorded path there is nothing to compare with, so the found place counts as in
    // place.
    const std::string& known = pointer.refPath ? *pointer.refPath : found;
    bool inPlace = found == known;
    if (!inPlace) {
        auto foundKey = containerKey(found);
        auto knownKey = containerKey(known);
        inPlace = foundKey && knownKey && *foundKey == *knownKey;
    }
    std::optional<Bytes> newBookmark;
    if (!inPlace || resolved->isStale)
        newBookmark = tryMakeBookmark(bookmarks, found);

    // Tested before checkFile, so an item in the trash is not read or hashed.
    if (isInTrash(found)) {
        ReconcileResult::Pointer result;
        result.id = pointer.id;
        result.state = PointerState::inTrash;
        result.ref = ReconcileResult::Ref { found, newBookmark };
        return result;
    }

    auto result = checkFile(found, pointer, !inPlace, bookmarks);
    if (inPlace && !resolved->isStale)
        return result;
    result.ref = ReconcileResult::Ref { found, newBookmark };
    if (inPlace || !root.isFolder)
        return result;
    if (rootPath) {
        // With the root at "/r", a file found at "/r/sub/a" is Inside as "sub/a". The root folder
        // itself gives an empty relative path and is not taken as Inside.
        if (auto relative = relativePathIn(found, *rootPath); relative && !relative->empty()) {
            result.relocation = ReconcileResult::Inside { *relative };
            return result;
        }
    }
    auto own = newBookmark ? newBookmark : tryMakeBookmark(bookmarks, found);
    // An Outside relocation must carry a bookmark; without one, only the new reference is
    // returned.
    if (own)
        result.relocation = ReconcileResult::Outside { found, *own };
    return result;
}

LibraryDate modificationDateOf(const struct stat& status)
{
    using namespace std::chrono;
    // Nanoseconds are cut to microseconds: 1,999 ns becomes 1 µs.
    auto since = seconds(status.st_mtim.tv_sec) + duration_cast<microseconds>(nanoseconds(status.st_mtim.tv_nsec));
    return LibraryDate(duration_cast<microseconds>(since));
}

}
