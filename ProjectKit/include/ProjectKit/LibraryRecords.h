/*
 * Holds the library's rows as plain values, with little logic of their own. A document is a
 * pointer record, a root and a path below it, and reading position, labels, tree nodes and device
 * state attach to it by pointer id. Nothing here checks that an id leads to an existing record, so
 * code following one has to handle finding none.
 */
#pragma once

#include <ProjectKit/LibraryDate.h>
#include <GitHubKit/RepoFile.h>
#include <PlatformKit/Uuid.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The library's records, one table each: the first seven in "Portable.store", the rest in
// "Local.store". They name one another only by UUID; tables and columns carry these names.
namespace ostrel {

// Kinds are kept as text, so changing a spelling would cut off rows already stored with it.
inline constexpr std::string_view kRootKindDeviceLocal = "deviceLocal";
inline constexpr std::string_view kRootKindGitHub = "github";

using Bytes = std::vector<std::uint8_t>;

struct RootRecord {
    Uuid id;
    std::string kind;
    std::string displayName;
    std::optional<Uuid> originDeviceId;
    // Has three states: an absent value is distinct from false, so test for presence before
    // reading it.
    std::optional<bool> isFolder;
};

struct PointerRecord {
    Uuid id;
    Uuid rootId;
    std::string relativePath;
    std::optional<LibraryDate> lastReadAt;
    std::optional<std::string> lastReadHash;
    std::optional<std::string> remoteOwner;
    std::optional<std::string> remoteRepo;
    std::optional<std::string> remoteRef;
    std::optional<std::string> remoteSHA;

    // Declared because the constructor below would otherwise suppress the default one.
    PointerRecord() = default;
    PointerRecord(Uuid id, Uuid rootId, std::string relativePath)
        : id(id)
        , rootId(rootId)
        , relativePath(std::move(relativePath))
    {
    }

    // The GitHub file of a remote document; empty unless owner, repository and ref are all set.
    std::optional<RepoFile> repoFile() const
    {
        if (!remoteOwner || !remoteRepo || !remoteRef)
            return std::nullopt;
        RepoFile file;
        file.owner = *remoteOwner;
        file.repo = *remoteRepo;
        file.ref = *remoteRef;
        file.path = relativePath;
        // Copied as an optional: a missing SHA does not keep the file from being returned.
        file.sha = remoteSHA;
        return file;
    }
};

struct ReadingStateRecord {
    Uuid pointerId;
    std::int64_t anchorLine = 0;
    double anchorOffset = 0;
    bool tocOpen = false;
};

struct ProjectRecord {
    Uuid id;
    std::string name;
    double sortKey = 0;
    // Starts at the Unix epoch, not at the current time, unless the creator sets it.
    LibraryDate createdAt;
    std::optional<std::string> icon;
    std::optional<std::string> tint;
};

struct NodeRecord {
    Uuid id;
    Uuid projectId;
    std::optional<Uuid> parentId;
    // A fractional key leaves room between neighbours: 1.5 fits between 1 and 2 without
    // renumbering either.
    double sortKey = 0;
    std::string kind;
    std::optional<std::string> title;
    std::optional<Uuid> pointerId;
    std::optional<std::string> icon;
};

struct LabelRecord {
    Uuid id;
    std::string name;
    std::string tint;
    double sortKey = 0;
    std::optional<std::string> icon;
};

struct LabelAssignmentRecord {
    Uuid id;
    Uuid pointerId;
    Uuid labelId;
};

struct LocalGrantRecord {
    Uuid rootId;
    Bytes bookmark;
    std::string lastKnownPath;
    std::optional<std::string> fileIdentity;
};

struct LocalRecentRecord {
    Uuid pointerId;
    LibraryDate openedAt;
};

struct LocalStateRecord {
    Uuid pointerId;
    // A PointerState's raw name.
    std::string state;
    std::optional<std::string> observedHash;
    std::optional<LibraryDate> modifiedAt;
    std::optional<std::int64_t> size;

    LocalStateRecord() = default;
    LocalStateRecord(Uuid pointerId, std::string state)
        : pointerId(pointerId)
        , state(std::move(state))
    {
    }
};

struct DeviceRecord {
    Uuid id;
    std::string name;
};

struct LocalPointerRefRecord {
    Uuid pointerId;
    // The document's own bookmark, separate from the one in its root's grant.
    Bytes bookmark;
    std::string lastKnownPath;
};

struct LocalNoticeRecord {
    // Drawn anew for each record constructed, so a record filled from a stored row must have it
    // overwritten.
    Uuid id = Uuid::random();
    std::optional<Uuid> rootId;
    std::optional<Uuid> pointerId;
    std::string relativePath;
    // "moved", "inTrash", "missing" or "folderGone".
    std::string kind;
    std::string name;
    std::optional<std::string> newPath;
    std::optional<std::int64_t> fileCount;
    LibraryDate at;
};

// Names no pointer: root and relative path identify the file, so one that is not a library
// document can be recorded too.
struct LocalSeenRecord {
    Uuid rootId;
    std::string relativePath;
    std::optional<Bytes> bookmark;
    std::optional<std::int64_t> size;
    LibraryDate lastSeenAt;
};

}
