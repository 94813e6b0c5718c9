#pragma once

#include <ProjectKit/BookmarkService.h>
#include <ProjectKit/FolderListing.h>
#include <ProjectKit/ProjectStore.h>
#include <ProjectKit/ReconcileInputCache.h>
#include <ProjectKit/Reconciler.h>

#include <PlatformKit/SqliteDatabase.h>
#include <PlatformKit/WorkerPool.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ostrel {

class TurnQueue;
struct ReconcilePassCache;
namespace library {
template<typename Record>
class RecordSaver;
}

struct LocalProjectStoreOptions {
    // Defaults to BookmarkService::standard().
    BookmarkService* bookmarks = nullptr;
    // Defaults to WorkerPool::shared().
    WorkerPool* pool = nullptr;
};

// The library over two SQLite files, "Portable.store" (the library as such) and "Local.store"
// (what holds on this device only), attached to one connection so that one transaction covers
// both and commits in both or neither, even when the process dies during the commit. Main
// thread only.
class LocalProjectStore final : public ProjectStore {
public:
    using Options = LocalProjectStoreOptions;

    // Opens the stores in `directory`, or in memory when none is given. Runs the one-time
    // migration of an earlier "Library.store" when the library is new there. Throws SqliteError
    // when a file cannot be opened or belongs to something else, and whatever the migration
    // throws. A failed migration is not tried again: the next opening finds an empty library,
    // and the earlier file stays as it was.
    explicit LocalProjectStore(const std::optional<std::filesystem::path>& directory, Options options = {});
    ~LocalProjectStore() override;

    // Creates `directory` with its parents first (throws FileError when it cannot).
    static std::unique_ptr<LocalProjectStore> openCreatingDirectory(const std::filesystem::path& directory,
        Options options = {});
    // In the application's data folder ($XDG_DATA_HOME/ostrelmd), or in memory.
    static std::unique_ptr<LocalProjectStore> open(bool inMemory, Options options = {});

    // True in memory, and when "Portable.store" was missing or held no library before.
    bool isNew() const { return m_isNew; }
    static bool needsMigration(const std::filesystem::path& directory);

    // A second connection over the same two stores (files or memory), for work on a worker
    // thread such as the reconciliation. Use it on one thread at a time.
    SqliteDatabase openBackgroundConnection() const;
    // The main connection, for the library's other store code on the main thread.
    SqliteDatabase& database() { return m_database; }

    // What resolving a pointer needs of the records, as a plain value.
    struct Lookup {
        Uuid pointerID;
        Uuid rootID;
        std::string relativePath;
        Bytes bookmark;
        std::string lastKnownPath;
        std::optional<Bytes> ownBookmark;
    };
    // What to write back into a grant whose bookmark went stale or whose item moved.
    struct Refresh {
        std::optional<Bytes> bookmark;
        std::string path;
        std::optional<std::string> identity;
        std::string name;
    };
    struct Found {
        std::optional<FileLocation> location;
        std::optional<Refresh> refresh;
    };

    // Throws unknownPointer when the pointer, its root's grant or the root is missing.
    Lookup lookup(const Uuid& pointer);
    // Touches no record; any thread.
    static Found resolve(const Lookup& lookup, BookmarkService& bookmarks);
    static std::optional<FileLocation> locationFromOwnBookmark(const Lookup& lookup, BookmarkService& bookmarks);
    // Whether anything (a folder counts) is at the path, or may be there behind a folder that may
    // not be searched. Any thread.
    static bool fileExists(const std::filesystem::path& url);
    // Writes the refresh back (when the grant's bookmark is still the one resolved) and gives
    // the location; throws missing when there is none.
    FileLocation apply(const Found& found, const Lookup& lookup);

    std::optional<PointerRecord> pointer(const Uuid& id);
    std::optional<RootRecord> root(const Uuid& id);
    std::optional<LocalGrantRecord> grant(const Uuid& rootID);
    // The folder grant whose path is the longest folder above `path` (normalised), with the
    // relative path below it.
    std::optional<std::pair<Uuid, std::string>> coveringGrant(const std::string& path);
    bool isFolderRoot(const Uuid& root);
    std::optional<Uuid> existingFilePointer(const std::string& path);
    std::vector<NodeRecord> childNodes(const Uuid& project, const std::optional<Uuid>& parent);
    std::unordered_map<Uuid, std::string> fileNames(const std::set<Uuid>& pointers);

    // ProjectStore.
    Uuid pointerID(const std::filesystem::path& url) override;
    Uuid pointerID(const std::filesystem::path& url, const std::optional<Bytes>& bookmark) override;
    Uuid addRoot(const std::filesystem::path& folder) override;
    bool hasGrant(const std::filesystem::path& url) override;
    std::optional<std::filesystem::path> grantURLCovering(const std::filesystem::path& url) override;
    Task<std::optional<std::filesystem::path>> grantURLCoveringPath(std::string path) override;

    FileLocation location(const Uuid& pointer) override;
    Task<FileLocation> resolvedLocation(Uuid pointer) override;

    void noteOpened(const Uuid& pointer, LibraryDate at) override;
    std::vector<RecentFile> recents() override;
    void removeRecent(const Uuid& pointer) override;
    std::optional<ReadingPosition> readingPosition(const Uuid& pointer) override;
    void setReadingPosition(const ReadingPosition& position, const Uuid& pointer) override;

    Uuid deviceID() const override { return m_deviceID; }

    std::vector<ProjectSummary> projects() override;
    Uuid createProject(const std::string& name) override;
    void renameProject(const Uuid& project, const std::string& name) override;
    void setProjectIcon(const Uuid& project, const std::optional<std::string>& icon,
        const std::optional<std::string>& tint) override;
    TreeSnapshot deleteProject(const Uuid& project) override;
    void restore(const TreeSnapshot& snapshot) override;

    std::vector<TreeNode> children(const std::optional<Uuid>& parent, const Uuid& project) override;
    Uuid addNode(TreeNode::Kind kind, const std::optional<std::string>& title, const std::optional<Uuid>& pointer,
        const Uuid& project, const std::optional<Uuid>& parent, const std::optional<Uuid>& after) override;
    void moveNode(const Uuid& node, const std::optional<Uuid>& parent, const std::optional<Uuid>& after) override;
    void moveNodeToProject(const Uuid& node, const Uuid& project, const std::optional<Uuid>& parent,
        const std::optional<Uuid>& after) override;
    NodePlace place(const Uuid& node) override;
    void renameNode(const Uuid& node, const std::optional<std::string>& title) override;
    void setNodeIcon(const Uuid& node, const std::optional<std::string>& icon) override;
    TreeSnapshot removeNode(const Uuid& node) override;
    std::int64_t descendantCount(const Uuid& node) override;
    std::vector<Uuid> watchedFolderPointers() override;
    TreeSnapshot subtreeSnapshot(const Uuid& node) override;
    void inOneTransaction(const std::function<void()>& body) override;

    std::vector<LabelSummary> labels() override;
    Uuid createLabel(const std::string& name, const std::string& tint) override;
    void renameLabel(const Uuid& label, const std::string& name) override;
    void setLabelTint(const Uuid& label, const std::string& tint) override;
    void setLabelIcon(const Uuid& label, const std::optional<std::string>& icon) override;
    void moveLabel(const Uuid& label, const std::optional<Uuid>& after) override;
    LabelSnapshot deleteLabel(const Uuid& label) override;
    void restoreLabel(const LabelSnapshot& snapshot) override;
    std::set<Uuid> assignLabel(const Uuid& label, const std::set<Uuid>& pointers) override;
    std::set<Uuid> unassignLabel(const Uuid& label, const std::set<Uuid>& pointers) override;
    std::unordered_map<Uuid, std::set<Uuid>> labelsByPointer() override;

    std::vector<FolderGrant> folderGrants() override;
    void removeGrant(const Uuid& root) override;

    Uuid addWatchedFolder(const std::filesystem::path& folder, const Uuid& project,
        const std::optional<Uuid>& parent) override;
    Uuid addFile(const std::filesystem::path& file, const std::optional<Bytes>& bookmark, const Uuid& project,
        const std::optional<Uuid>& parent) override;
    std::vector<Uuid> addFolderFiles(const std::vector<std::string>& relativePaths, const std::filesystem::path& folder,
        const Uuid& project, const std::optional<Uuid>& parent) override;
    Task<std::vector<std::string>> folderListing(Uuid watchedFolderPointer, bool includingText) override;
    std::filesystem::path fileURL(const std::string& relativePath, const Uuid& watchedFolderPointer) override;
    Task<std::unordered_map<Uuid, ScanLocation>> scanLocations() override;

    void relink(const Uuid& pointer, const std::filesystem::path& url, const std::optional<Bytes>& bookmark) override;
    void relink(const Uuid& pointer, const std::filesystem::path& url) override;
    void rememberPlace(const Uuid& pointer, const std::filesystem::path& url) override;
    void queueMarkRead(const Uuid& pointer, const ContentDigest& content, WriteDone done) override;
    void queueRememberPlace(const Uuid& pointer, const std::filesystem::path& url, WriteDone done) override;
    void finishQueuedWrites() override;

    std::vector<Notice> notices() override;
    void dismissNotice(const Uuid& notice) override;
    void clearNotices() override;
    Task<std::int64_t> reviewFolder(Uuid watchedFolderPointer, std::vector<std::string> listing,
        std::map<std::string, std::string> moves) override;
    void reportFolderGone(const Uuid& watchedFolderPointer, bool inTrash) override;
    std::unordered_map<Uuid, std::int64_t> noticeCountsByFolder() override;
    std::unordered_map<Uuid, std::filesystem::path> relocateFolder(const std::filesystem::path& from,
        const std::filesystem::path& to) override;
    void forgetSeenFiles(const std::filesystem::path& under) override;
    std::optional<SearchTarget> searchTarget(const Uuid& pointer) override;
    std::vector<std::filesystem::path> searchFolders() override;

    // The root of a pointer; throws unknownPointer.
    Uuid rootID(const Uuid& pointer);
    // A file that vanished from a watched folder, and what became of the vanished files.
    struct Gone {
        std::string path;
        std::optional<Bytes> bookmark;
    };
    struct ReviewResult {
        // By old relative path: "inside", "inTrash", "moved" or "missing", with the new path.
        std::map<std::string, std::pair<std::string, std::optional<std::string>>> outcomes;
        // By relative path: the bookmarks of newly listed files.
        std::map<std::string, Bytes> bookmarks;
    };
    // Touches no record; any thread.
    static ReviewResult classifyVanished(const std::vector<Gone>& gone, const std::map<std::string, std::string>& moves,
        const std::set<std::string>& listing, const std::string& rootPath, const std::vector<std::string>& newFiles,
        const std::filesystem::path& folderURL, BookmarkService& bookmarks);

    std::int64_t reconcileChanges() const override { return m_reconcileChanges; }
    const std::set<Uuid>& contentChanged() const override { return m_contentChanged; }
    std::unordered_map<Uuid, PointerState> states() override;
    using ProjectStore::markRead;
    void markRead(const Uuid& pointer, const ContentDigest& content) override;
    PointerTable paths() override;
    // paths() over any connection to the stores, such as a background connection, so that the
    // paths can be read beside the states.
    static PointerTable readPaths(SqliteDatabase& database);
    Task<std::unordered_map<Uuid, PointerState>> reconcile(std::optional<std::set<Uuid>> only) override;
    Uuid registerRemoteFile(const RepoFile& file) override;
    std::optional<RepoFile> remoteFile(const Uuid& pointer) override;
    using ProjectStore::markRemoteRead;
    void markRemoteRead(const Uuid& pointer, const ContentDigest& content, const std::optional<std::string>& sha) override;
    void setRemoteStates(const std::unordered_map<Uuid, PointerState>& states) override;
    Uuid addRemoteFile(const RepoFile& file, const Uuid& project, const std::optional<Uuid>& parent) override;
    std::unordered_map<Uuid, RepoFile> remoteFiles() override;

    // What was written through this store's connection since the last pass took the edits,
    // in the records a pass reads.
    const ReconcileInputEdits& reconcileInputEdits() const
    {
        // The triggers of queued writes fill it on the writer thread.
        m_database.waitForQueuedWrites();
        return m_reconcileInputEdits;
    }

    // For the reconciliation, which owns these fields' meaning.
    std::int64_t& reconcileChangesCounter() { return m_reconcileChanges; }
    std::set<Uuid>& contentChangedSet() { return m_contentChanged; }

    // Writes a pass's selected results (grants, own references, relocations, states, notices) in
    // one transaction; gives the state applied per pointer.
    std::unordered_map<Uuid, PointerState> applyResults(const std::vector<ReconcileResult>& results);
    // Records the files' new modification times on the writer thread.
    void queueModificationDates(std::vector<std::pair<Uuid, LibraryDate>> dated);
    // Replaces the document's notices with one about `state` when it is moved, inTrash or missing;
    // does nothing for other states. Not a transaction of its own.
    void raiseNotice(const Uuid& pointer, PointerState state, const std::optional<std::string>& newPath);
    // Deletes the document's "moved" notices. Not a transaction of its own.
    void clearNotices(const Uuid& pointer);
    // The document's state record, inserted as "current" when it has none.
    LocalStateRecord stateRecord(const Uuid& pointer);

    static constexpr std::size_t kRecentLimit = 20;
    static constexpr std::int32_t kApplicationId = 0x4f4d4c42; // "OMLB"
    static constexpr std::int32_t kSchemaVersion = 1;

private:
    void openDatabases();
    void createTables();
    // Mends what a crash between the commits of the two stores left in libraries written by
    // earlier versions. Inside the opening transaction.
    void repairCrossStoreDamage();
    void migrateLibraryStore(const std::filesystem::path& directory);
    // Notes in m_reconcileInputEdits every write of this connection to what a pass reads.
    void watchReconcileInputs();
    // The edits since the last pass; everything when another connection committed since.
    ReconcileInputEdits takeReconcileInputEdits();
    Uuid loadDeviceID();
    Uuid registerPointer(const std::filesystem::path& url, const std::optional<Bytes>& bookmark);
    Uuid addRootInTransaction(const std::filesystem::path& folder);
    // The scan's files, joined by the files last seen below the folders it could not read.
    std::vector<std::string> withUnreadableFiles(FolderListing::Scan scan, const Uuid& rootID);
    void relinkPointer(const Uuid& pointer, const std::filesystem::path& url, const std::optional<Bytes>& bookmark,
        bool userChose);
    double sortKey(const Uuid& project, const std::optional<Uuid>& parent, const std::optional<Uuid>& after,
        const std::optional<Uuid>& excluding);
    std::optional<NodeRecord> nodeRecord(const Uuid& id);
    std::vector<NodeRecord> descendants(const Uuid& node);
    bool parentWalkReaches(const std::optional<Uuid>& start, const Uuid& node);
    void checkLabelName(const std::string& name, const std::optional<Uuid>& except);
    LabelRecord labelRecord(const Uuid& id);
    std::optional<ProjectRecord> projectRecord(const Uuid& id);
    void applyLocation(const ReconcileResult::Pointer& pointer, std::unordered_map<Uuid, LocalPointerRefRecord>& refs,
        library::RecordSaver<LocalPointerRefRecord>& saveRef);
    void markReadInTransaction(const Uuid& pointer, const ContentDigest& content);
    template<typename Body>
    auto change(Body&& body) { return m_database.transaction(std::forward<Body>(body)); }

    std::optional<std::filesystem::path> m_directory;
    std::string m_memoryName;
    BookmarkService& m_bookmarks;
    WorkerPool& m_pool;
    // Filled by the connection's triggers, so it outlives the connection.
    ReconcileInputEdits m_reconcileInputEdits;
    SqliteDatabase m_database;
    // This connection's data versions when the last pass took the edits: another connection's
    // commit changes them.
    std::optional<std::pair<std::int64_t, std::int64_t>> m_writerVersions;
    // Passes under way, and the edits taken while one was: the inputs kept from a pass that was
    // under way then did not see them.
    int m_passesOut = 0;
    ReconcileInputEdits m_editsWhilePassesOut;
    // What the last reconcile pass read, and its connection, kept for the next pass.
    std::shared_ptr<ReconcilePassCache> m_passCache;
    Uuid m_deviceID;
    std::int64_t m_reconcileChanges = 0;
    std::set<Uuid> m_contentChanged;
    bool m_isNew = false;
    // Guards asynchronous requirements against a store destroyed while they wait.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Per watched folder, the queue its reviews take turns in.
    std::unordered_map<Uuid, std::shared_ptr<TurnQueue>> m_reviewTurns;
};

}
