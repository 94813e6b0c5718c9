#pragma once

#include <ProjectKit/ContentDigest.h>
#include <ProjectKit/FileLocation.h>
#include <ProjectKit/FolderGrant.h>
#include <ProjectKit/LabelSnapshot.h>
#include <ProjectKit/LabelSummary.h>
#include <ProjectKit/LibraryDate.h>
#include <ProjectKit/LibraryRecords.h>
#include <ProjectKit/MissingSearch.h>
#include <ProjectKit/Notice.h>
#include <ProjectKit/PointerState.h>
#include <ProjectKit/ProjectSummary.h>
#include <ProjectKit/ReadingPosition.h>
#include <ProjectKit/RecentFile.h>
#include <GitHubKit/RepoFile.h>
#include <ProjectKit/ScanLocation.h>
#include <ProjectKit/TreeNode.h>
#include <ProjectKit/TreeSnapshot.h>
#include <PlatformKit/Uuid.h>

#include <PlatformKit/Task.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace ostrel {

// Where a node stands: exactly the arguments that put it back with moveNodeToProject().
struct NodePlace {
    Uuid project;
    std::optional<Uuid> parent;
    std::optional<Uuid> after;

    friend bool operator==(const NodePlace&, const NodePlace&) = default;
};

// The one way the rest of the application reaches the library. Main thread only. Each
// requirement that changes something is one transaction: when it throws, nothing it did is
// kept. Failures: ProjectStoreError as each requirement says, SqliteError from the database,
// and the bookmark service's error where a bookmark must be made. The asynchronous
// requirements read on the main thread, do their file-system work on a worker and finish on
// the main thread. The reconciliation's requirements (notices, folder review, missing-file
// search, relocation, reconcile) join this interface with that work.
class ProjectStore {
public:
    using PointerTable = std::unordered_map<Uuid, std::string>;

    virtual ~ProjectStore() = default;

    // Roots, grants and pointers.
    virtual Uuid pointerID(const std::filesystem::path& url) = 0;
    virtual Uuid pointerID(const std::filesystem::path& url, const std::optional<Bytes>& bookmark) = 0;
    virtual Uuid addRoot(const std::filesystem::path& folder) = 0;
    virtual bool hasGrant(const std::filesystem::path& url) = 0;
    virtual std::optional<std::filesystem::path> grantURLCovering(const std::filesystem::path& url) = 0;
    // `path` is compared as given, not normalised. Every failure gives none.
    virtual Task<std::optional<std::filesystem::path>> grantURLCoveringPath(std::string path) = 0;

    // Locations.
    virtual FileLocation location(const Uuid& pointer) = 0;
    virtual Task<FileLocation> resolvedLocation(Uuid pointer) = 0;

    // Recents and reading positions.
    virtual void noteOpened(const Uuid& pointer, LibraryDate at) = 0;
    virtual std::vector<RecentFile> recents() = 0;
    virtual void removeRecent(const Uuid& pointer) = 0;
    virtual std::optional<ReadingPosition> readingPosition(const Uuid& pointer) = 0;
    virtual void setReadingPosition(const ReadingPosition& position, const Uuid& pointer) = 0;

    virtual Uuid deviceID() const = 0;

    // Projects.
    virtual std::vector<ProjectSummary> projects() = 0;
    virtual Uuid createProject(const std::string& name) = 0;
    virtual void renameProject(const Uuid& project, const std::string& name) = 0;
    virtual void setProjectIcon(const Uuid& project, const std::optional<std::string>& icon,
        const std::optional<std::string>& tint) = 0;
    virtual TreeSnapshot deleteProject(const Uuid& project) = 0;
    virtual void restore(const TreeSnapshot& snapshot) = 0;

    // Project trees.
    virtual std::vector<TreeNode> children(const std::optional<Uuid>& parent, const Uuid& project) = 0;
    virtual Uuid addNode(TreeNode::Kind kind, const std::optional<std::string>& title, const std::optional<Uuid>& pointer,
        const Uuid& project, const std::optional<Uuid>& parent, const std::optional<Uuid>& after) = 0;
    virtual void moveNode(const Uuid& node, const std::optional<Uuid>& parent, const std::optional<Uuid>& after) = 0;
    virtual void moveNodeToProject(const Uuid& node, const Uuid& project, const std::optional<Uuid>& parent,
        const std::optional<Uuid>& after) = 0;
    virtual NodePlace place(const Uuid& node) = 0;
    virtual void renameNode(const Uuid& node, const std::optional<std::string>& title) = 0;
    virtual void setNodeIcon(const Uuid& node, const std::optional<std::string>& icon) = 0;
    virtual TreeSnapshot removeNode(const Uuid& node) = 0;
    virtual std::int64_t descendantCount(const Uuid& node) = 0;
    virtual std::vector<Uuid> watchedFolderPointers() = 0;
    // The stored rows of a node and everything below it, its own first, as removeNode() would
    // give them but without removing anything; restore() writes them back as they are. Throws
    // unknownNode.
    virtual TreeSnapshot subtreeSnapshot(const Uuid& node) = 0;
    // Runs `body`, whose changes then commit together when it returns and not at all when it
    // throws (rethrown). A requirement that throws inside `body` and is caught there takes
    // back only its own part. Throws SqliteError when the commit fails.
    virtual void inOneTransaction(const std::function<void()>& body) = 0;

    // Labels.
    virtual std::vector<LabelSummary> labels() = 0;
    virtual Uuid createLabel(const std::string& name, const std::string& tint) = 0;
    virtual void renameLabel(const Uuid& label, const std::string& name) = 0;
    virtual void setLabelTint(const Uuid& label, const std::string& tint) = 0;
    virtual void setLabelIcon(const Uuid& label, const std::optional<std::string>& icon) = 0;
    virtual void moveLabel(const Uuid& label, const std::optional<Uuid>& after) = 0;
    virtual LabelSnapshot deleteLabel(const Uuid& label) = 0;
    virtual void restoreLabel(const LabelSnapshot& snapshot) = 0;
    virtual std::set<Uuid> assignLabel(const Uuid& label, const std::set<Uuid>& pointers) = 0;
    virtual std::set<Uuid> unassignLabel(const Uuid& label, const std::set<Uuid>& pointers) = 0;
    virtual std::unordered_map<Uuid, std::set<Uuid>> labelsByPointer() = 0;

    // Folder grants.
    virtual std::vector<FolderGrant> folderGrants() = 0;
    virtual void removeGrant(const Uuid& root) = 0;

    // Adding files and folders; listing and scanning.
    virtual Uuid addWatchedFolder(const std::filesystem::path& folder, const Uuid& project,
        const std::optional<Uuid>& parent) = 0;
    virtual Uuid addFile(const std::filesystem::path& file, const std::optional<Bytes>& bookmark, const Uuid& project,
        const std::optional<Uuid>& parent) = 0;
    virtual std::vector<Uuid> addFolderFiles(const std::vector<std::string>& relativePaths,
        const std::filesystem::path& folder, const Uuid& project, const std::optional<Uuid>& parent) = 0;
    virtual Task<std::vector<std::string>> folderListing(Uuid watchedFolderPointer, bool includingText) = 0;
    virtual std::filesystem::path fileURL(const std::string& relativePath, const Uuid& watchedFolderPointer) = 0;
    virtual Task<std::unordered_map<Uuid, ScanLocation>> scanLocations() = 0;

    // Relinking: the first form is the user's choice of a file (with its bookmark when at hand);
    // the second is the application's own move or rename.
    virtual void relink(const Uuid& pointer, const std::filesystem::path& url, const std::optional<Bytes>& bookmark) = 0;
    virtual void relink(const Uuid& pointer, const std::filesystem::path& url) = 0;
    // The application itself put the pointer's file at `url` (moved it to the Trash, or wrote it
    // anew by saving, which gives it a new identity): the pointer's own bookmark is made again
    // there, so that the document is found where it went, while its root and relative path stay.
    // Throws ProjectStoreError(unknownPointer), or FileError when the file cannot be read.
    virtual void rememberPlace(const Uuid& pointer, const std::filesystem::path& url) = 0;

    // As markRead and rememberPlace, committed on the store's writer thread so that the caller
    // does not wait for the disk (a save does both after every autosave). They are written in the
    // order they were asked for, and the store's later reads and writes see them. `done` gets, on
    // the main loop, nullptr or what the plain call would have thrown.
    using WriteDone = std::function<void(std::exception_ptr)>;
    virtual void queueMarkRead(const Uuid& pointer, const ContentDigest& content, WriteDone done) = 0;
    virtual void queueRememberPlace(const Uuid& pointer, const std::filesystem::path& url, WriteDone done) = 0;
    // Blocks until every queued write has committed or failed: quitting waits for them.
    virtual void finishQueuedWrites() = 0;

    // Notices, newest first, and the watched folders' memory of their files.
    virtual std::vector<Notice> notices() = 0;
    virtual void dismissNotice(const Uuid& notice) = 0;
    virtual void clearNotices() = 0;
    // Compares a watched folder's new listing with the files last seen there; `moves` holds the
    // renames inside the folder that its watcher reported (old to new relative path). Gives how
    // many notices it raised. Reviews run one at a time.
    virtual Task<std::int64_t> reviewFolder(Uuid watchedFolderPointer, std::vector<std::string> listing,
        std::map<std::string, std::string> moves) = 0;
    virtual void reportFolderGone(const Uuid& watchedFolderPointer, bool inTrash) = 0;
    virtual std::unordered_map<Uuid, std::int64_t> noticeCountsByFolder() = 0;
    // After the application moved a folder itself: rewrites the recorded paths in it and gives the
    // documents the move took out of their root folder, with their new paths, to relink.
    virtual std::unordered_map<Uuid, std::filesystem::path> relocateFolder(const std::filesystem::path& from,
        const std::filesystem::path& to) = 0;
    // After the application moved or trashed a file itself: its folder forgets having seen it.
    virtual void forgetSeenFiles(const std::filesystem::path& under) = 0;

    // What a missing-file search looks for about a document (none without a path on this
    // device), and the granted folders it searches.
    virtual std::optional<SearchTarget> searchTarget(const Uuid& pointer) = 0;
    virtual std::vector<std::filesystem::path> searchFolders() = 0;

    // States, paths and GitHub pointers.
    virtual std::int64_t reconcileChanges() const = 0;
    virtual const std::set<Uuid>& contentChanged() const = 0;
    virtual std::unordered_map<Uuid, PointerState> states() = 0;
    // The document was read with this content: it becomes current, with the content's hash and size.
    virtual void markRead(const Uuid& pointer, const ContentDigest& content) = 0;
    void markRead(const Uuid& pointer, std::span<const std::uint8_t> content) { markRead(pointer, ContentDigest::of(content)); }
    virtual PointerTable paths() = 0;
    // Checks every local document (or only those named) against the disk and applies what changed
    // in one transaction. Gives the state found for each document checked; empty on any failure.
    // Stopping the awaiting task stops the pass before anything is applied.
    virtual Task<std::unordered_map<Uuid, PointerState>> reconcile(std::optional<std::set<Uuid>> only) = 0;
    virtual Uuid registerRemoteFile(const RepoFile& file) = 0;
    virtual std::optional<RepoFile> remoteFile(const Uuid& pointer) = 0;
    virtual void markRemoteRead(const Uuid& pointer, const ContentDigest& content, const std::optional<std::string>& sha) = 0;
    void markRemoteRead(const Uuid& pointer, std::span<const std::uint8_t> content, const std::optional<std::string>& sha)
    {
        markRemoteRead(pointer, ContentDigest::of(content), sha);
    }
    virtual void setRemoteStates(const std::unordered_map<Uuid, PointerState>& states) = 0;
    virtual Uuid addRemoteFile(const RepoFile& file, const Uuid& project, const std::optional<Uuid>& parent) = 0;
    virtual std::unordered_map<Uuid, RepoFile> remoteFiles() = 0;
};

}
