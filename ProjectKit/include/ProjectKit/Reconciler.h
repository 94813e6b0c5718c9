#pragma once

#include <ProjectKit/BookmarkService.h>
#include <ProjectKit/LibraryDate.h>
#include <ProjectKit/LibraryRecords.h>
#include <ProjectKit/PointerState.h>

#include <PlatformKit/SqliteDatabase.h>
#include <PlatformKit/Uuid.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The checks of a reconcile pass: what one root and its documents look like on disk now. Every
// function here touches only the file system, the bookmarks and the scope pool (never the
// store), never throws, and may run on any thread.
namespace ostrel {

// The value input of a pass for one granted root.
struct ReconcileRoot {
    struct Pointer {
        Uuid id;
        std::string relativePath;
        std::optional<std::string> lastReadHash;
        std::optional<std::string> observedHash;
        std::optional<LibraryDate> modifiedAt;
        std::optional<std::int64_t> size;
        std::optional<PointerState> previous;
        std::optional<Bytes> refBookmark;
        std::optional<std::string> refPath;
    };

    Uuid rootID;
    Bytes bookmark;
    std::string lastKnownPath;
    bool isFolder = false;
    std::vector<Pointer> pointers;
};

// What a pass found for one root.
struct ReconcileResult {
    struct MovedTo {
        std::string path;
        std::optional<Bytes> bookmark;
        std::optional<std::string> identity;
    };
    struct Ref {
        std::string path;
        std::optional<Bytes> bookmark;
    };
    // The file now lies below the same root folder (path relative to it, no leading "/").
    struct Inside {
        std::string relativePath;
    };
    // The file left its root folder; it becomes a single-file root of its own.
    struct Outside {
        std::string path;
        Bytes bookmark;
    };
    using Relocation = std::variant<Inside, Outside>;

    struct Pointer {
        Uuid id;
        PointerState state = PointerState::current;
        std::optional<std::string> hash;
        std::optional<LibraryDate> modifiedAt;
        std::optional<std::int64_t> size;
        std::optional<Ref> ref;
        std::optional<Relocation> relocation;
    };

    Uuid rootID;
    std::optional<MovedTo> movedTo;
    std::vector<Pointer> pointers;
};

// The file at `location`: its attributes, its content hash (read only when size or date moved,
// streamed) and its state. `ref` and `relocation` stay empty.
ReconcileResult::Pointer checkFile(const std::filesystem::path& location, const ReconcileRoot::Pointer& pointer,
    bool moved, BookmarkService& bookmarks);

// Follows a document's own bookmark when its file is not where its root says.
ReconcileResult::Pointer findRelocation(const ReconcileRoot::Pointer& pointer, std::span<const std::uint8_t> bookmark,
    const ReconcileRoot& root, const std::optional<std::string>& rootPath, BookmarkService& bookmarks);

// Checks one root and its documents, one after the other. Blocking.
ReconcileResult reconcileRoot(const ReconcileRoot& root, BookmarkService& bookmarks);

// Checks the roots, `limit` at a time, and gives their results in input order. Once `stop` is
// requested no further root is started; results of roots not finished are left out.
std::vector<ReconcileResult> reconcileAll(const std::vector<ReconcileRoot>& roots, BookmarkService& bookmarks,
    std::size_t limit, std::stop_token stop = {});

// How many roots a pass checks at a time on a machine with `processors` processors: 2 to 8.
std::size_t reconcileConcurrencyLimit(unsigned processors);

// The pass's inputs from the store's records (every pointer, or only those named), on any
// connection over the library. Roots without a grant on this device are left out. Throws
// SqliteError.
std::vector<ReconcileRoot> reconcileInputs(const std::optional<std::set<Uuid>>& only, SqliteDatabase& database);

// The results, cut down to what differs from what the inputs recorded.
std::vector<ReconcileResult> resultsToApply(const std::vector<ReconcileResult>& results,
    const std::vector<ReconcileRoot>& inputs);
// Takes out of `results` the pointers whose file only has a new modification time (same state,
// content, size and place: a file written again with what the library recorded, as a save does),
// with that time.
std::vector<std::pair<Uuid, LibraryDate>> takeDateOnlyChanges(std::vector<ReconcileResult>& results,
    const std::vector<ReconcileRoot>& inputs);
// The pointers whose content hash changed since this device last observed it.
std::set<Uuid> changedContentIDs(const std::vector<ReconcileResult>& results, const std::vector<ReconcileRoot>& inputs);

// Whether an item lies inside one of this user's trash folders.
bool isInTrash(const std::filesystem::path& location);

// The rest of a path after an "Application" or "AppGroup" container's UUID component, so that
// two paths into one container whose identifier changed compare equal.
std::optional<std::string> containerKey(std::string_view path);

// Whether `text` is a SHA-256 as the library stores it: 64 lowercase hexadecimal digits.
bool isSha256Hex(std::string_view text);

// Two optional dates are the same modification time when both are absent or they lie less than
// a millisecond apart.
bool sameModificationTime(const std::optional<LibraryDate>& a, const std::optional<LibraryDate>& b);

}
