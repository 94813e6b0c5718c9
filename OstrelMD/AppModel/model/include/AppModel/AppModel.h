#pragma once

#include <AppModel/AppServices.h>
#include <AppModel/BacklinkIndex.h>
#include <AppModel/LibraryDocument.h>
#include <AppModel/ModelProperty.h>
#include <AppModel/NewLabelRequest.h>
#include <AppModel/SheetRequest.h>
#include <GitHubKit/GitHubAccount.h>
#include <GitHubKit/RepoFile.h>
#include <HistoryKit/HistoryRecorder.h>
#include <HistoryKit/HistoryStore.h>
#include <PlatformKit/Clock.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/Uuid.h>
#include <ProjectKit/LabelSummary.h>
#include <ProjectKit/MissingSearch.h>
#include <ProjectKit/Notice.h>
#include <ProjectKit/PointerState.h>
#include <ProjectKit/ProjectStore.h>
#include <ProjectKit/ProjectSummary.h>
#include <ProjectKit/RecentFile.h>
#include <ProjectKit/TreeNode.h>
#include <ProjectKit/TreeSnapshot.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

struct FolderChange;
class FolderWatcher;
namespace appmodel {
struct ReconcileRun;
}
class UndoManager;
struct FolderTree;
class LibraryPrefetch;

// True when the library store already existed on disk before this launch (the launch sheets
// read it as "the application ran before"). Set only by AppModel::makeLibraryStore(); false
// until then and when opening failed.
bool libraryExistedBeforeLaunch();

// The application's one model: the library store, the GitHub account and the history recorder,
// and the library state every window shows, as observed properties. The application makes one
// at launch and keeps it for the life of the process:
//
//     StandardAppServices services;
//     AppModel model(services.services());
//
// Tests inject a store, a history store and an account, or a store factory that fails:
//
//     AppModel model(services, { .store = std::make_shared<LocalProjectStore>(std::nullopt) });
//
// Main thread only. Construction never fails: a library store that cannot be opened is logged
// ("Store failed to open: ...") and replaced by an empty in-memory store, and the user's file is
// left as it was.
class AppModel {
public:
    using StoreFactory = std::function<std::shared_ptr<ProjectStore>()>;

    // What a caller may supply instead of what start-up makes. A supplied part is used as it is.
    struct Injected {
        // None: made by `makeStore`.
        std::shared_ptr<ProjectStore> store;
        // Used (possibly none: history off) when a store or a history store is supplied; only
        // when neither is, the history store in the data folder is opened.
        std::shared_ptr<HistoryStore> history;
        // None: an account over the keyring item and the cache folder of the application.
        std::shared_ptr<GitHubAccount> github;
        // Makes the library store; throws when it cannot. None: makeLibraryStore.
        StoreFactory makeStore;
        // The background work that start-up begins (tag indexing, reconciliation, folder and
        // volume watching, the periodic pass, history pruning, the keyring check) waits for
        // startBackground(): the application lets its first window be drawn before that work
        // competes with it for the main loop.
        bool deferBackground = false;
        // The store opened and its states and paths read ahead, off the main thread: used in
        // place of `makeStore` and of those two reads. Ignored when a store is supplied.
        std::shared_ptr<LibraryPrefetch> prefetched;
    };

    // The key of the children cache: a parent (none: the project's top level) in a project.
    struct ChildrenKey {
        std::optional<Uuid> parent;
        Uuid project;

        friend auto operator<=>(const ChildrenKey&, const ChildrenKey&) = default;
    };

    // How a label applies to a selection of documents.
    enum class LabelState { all, some, none };

    // The failures of restoring or naming a version.
    class RestoreError : public std::exception {
    public:
        enum class Code { noHistory, changed };
        explicit RestoreError(Code code)
            : m_code(code)
        {
        }
        Code code() const { return m_code; }
        const char* what() const noexcept override;

    private:
        Code m_code;
    };

    // Runs the start-up: the account, the history store and recorder, the library store (or the
    // in-memory fallback), then loads Recents, projects, labels, assignments, states, paths and
    // notices, and starts the background work (unless `Injected::deferBackground` holds it for
    // startBackground()). Everything the first window shows is in place when the constructor returns.
    explicit AppModel(const AppServices& services);
    AppModel(const AppServices& services, Injected injected);
    // Gives the version history up to 2 seconds to write what is queued and the open editing
    // sessions (as on quit), then releases what the model holds; other background work it
    // started ends unseen.
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // Begins the background work that `Injected::deferBackground` held back, in start-up's
    // order; once. Does nothing when it began with the model.
    void startBackground();
    bool backgroundStarted() const { return m_backgroundStarted; }

    // The default store factory: the library in $XDG_DATA_HOME/ostrelmd (created when missing).
    // Sets libraryExistedBeforeLaunch(). Throws what opening throws (SqliteError for a damaged
    // or foreign file, FileError when the folder cannot be made); the files are left as they are.
    static std::shared_ptr<ProjectStore> makeLibraryStore();
    // The history store in $XDG_DATA_HOME/ostrelmd/History; none (logged "History failed to
    // open: ...") when it cannot be opened.
    static std::shared_ptr<HistoryStore> openHistoryStore();

    const AppServices& services() const { return m_services; }
    // The library store; never null.
    ProjectStore& store() const { return *m_store; }
    const std::shared_ptr<ProjectStore>& sharedStore() const { return m_store; }
    GitHubAccount& github() const { return *m_github; }
    HistoryRecorder& history() const { return *m_history; }

    // Why the library store could not be opened, when the model runs on the in-memory fallback.
    const std::optional<std::string>& storeFailure() const { return m_storeFailure; }
    // The text a window shows while the model runs on the fallback; empty otherwise.
    std::optional<std::string> storeFailureMessage() const;

    // Refreshes `remoteFiles` and `recents` from the store; each keeps its value when its read
    // fails (a failed Recents read is logged "Recents failed: ...").
    void loadRecents();
    // Refreshes `remoteFiles` and `projects` (empty when the read fails) and raises `treeRevision`.
    void reloadProjects();
    // After a file or folder command changed files on disk: paths, projects, recents, notices
    // and their counts from the store (each keeping or emptying its value as a failed read
    // leaves it), the watched folders rescanned, and `pointers` reconciled (all for none).
    void refreshAfterFileCommand(std::optional<std::set<Uuid>> pointers);

    // ---- Library edits with undo, project trees, projects and groups, the folder tree ----
    // Each edit is one store transaction. A refused edit is logged ("Library change failed:
    // ...") and leaves the model and the undo manager as they were. With an undo manager the
    // edit registers its undo under the action name the Edit menu shows; undoing registers the
    // redo. Undo closures hold the model weakly: run after the model is gone they do nothing.

    // A file to add: its path, and the bookmark the caller already holds for it (none lets the
    // store make its own).
    struct FileEntry {
        std::filesystem::path url;
        std::optional<Bytes> bookmark;
    };
    // A group offered by Move To, with its depth below the project's top level.
    struct GroupChoice {
        TreeNode group;
        int depth = 0;
    };

    // Adds the markdown and text files among `files` (others are skipped) under `parent` (none:
    // the top level); a file already there is skipped (logged at info level). Gives how many
    // were added. Undo ("Add File"/"Add Files") removes exactly those nodes and offers no redo.
    int addFiles(const std::vector<FileEntry>& files, const Uuid& project, const std::optional<Uuid>& parent,
        UndoManager* undoManager);
    // Removes the node with its subtree ("Remove from Project").
    void removeFromProject(const Uuid& node, UndoManager* undoManager);
    // Removes the project with all its nodes ("Remove Project").
    void removeProject(const Uuid& project, UndoManager* undoManager);
    // Puts back what a removal took, with the same ids; registers the removal again as redo.
    void restoreSnapshot(const TreeSnapshot& snapshot, UndoManager* undoManager);
    // Removes each node in turn, without undo; a refused one is logged and the rest go on.
    void removeAddedNodes(const std::vector<Uuid>& nodes);
    // The markdown files below `folder` (and text files when "files.watchTextFiles" is on).
    std::vector<std::string> markdownFiles(const std::filesystem::path& folder) const;
    // Points the document at another file, under the scope of the grant covering it. No undo.
    // A file another document already has is refused, as is anything the store refuses (logged
    // "Relink failed: ..."); a refusal changes nothing and gives the message to show.
    std::optional<std::string> relink(const Uuid& pointer, const std::filesystem::path& url,
        const std::optional<Bytes>& bookmark);

    // Children of `parent` (none: the top level) in sibling order, through the children cache;
    // empty when the store cannot list them.
    std::vector<TreeNode> children(const std::optional<Uuid>& parent, const Uuid& project);
    // Appends the groups below `parent`, depth first, each followed by its own groups.
    void appendGroups(const std::optional<Uuid>& parent, int depth, const Uuid& project,
        std::vector<GroupChoice>& groups);
    // Whether any node of the project stands for the pointer.
    bool project(const ProjectSummary& project, const Uuid& containsPointer);
    std::vector<std::string> projectNames(const Uuid& containingPointer);
    // The file-pointer nodes of the pointer below `under` (none: the whole project).
    std::vector<TreeNode> places(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& under);
    // The projects holding a file-pointer node of the pointer, in the order of `projects`.
    std::vector<ProjectSummary> places(const Uuid& pointer);
    // Sets `focusedNode` to the first file-pointer node of the pointer; unchanged when none.
    void focusNode(const std::optional<Uuid>& pointer);
    // The node wherever some project's tree holds it, its groups searched too; none when gone.
    std::optional<TreeNode> findNode(const Uuid& node);
    // Moves ("Move"). A destination inside the node's own subtree is refused before the store
    // is asked, so no tree ever holds a cycle.
    void moveNode(const Uuid& node, const NodePlace& to, UndoManager* undoManager);
    // Makes the node the first child of `parent` (none: the top level) in `project`.
    void moveNode(const Uuid& node, const Uuid& toProject, const std::optional<Uuid>& parent,
        UndoManager* undoManager);
    // Moves the node `by` places among its siblings; nothing past either end.
    void moveNode(const Uuid& node, int by, UndoManager* undoManager);
    // Removes the pointer's file nodes below `under` (none: the whole project) as one undo step.
    void removePointer(const Uuid& pointer, const Uuid& fromProject, const std::optional<Uuid>& under,
        UndoManager* undoManager);
    // Removes the pointer's nodes from the first project with exactly this name.
    void removePointers(const Uuid& pointer, const std::string& fromProjectNamed, UndoManager* undoManager);

    // The new project's id ("New Project"); none when the store refused.
    std::optional<Uuid> createProject(const std::string& named, UndoManager* undoManager);
    // "Rename"; registers no undo when the project is not in `projects`.
    void renameProject(const Uuid& project, const std::string& to, UndoManager* undoManager);
    // Sets the symbol and keeps the tint ("Change Icon").
    void changeProjectIcon(const Uuid& project, const std::optional<std::string>& symbol, UndoManager* undoManager);
    // Sets `title`; the undo sets `previousTitle` ("Rename").
    void renameGroup(const Uuid& group, const std::optional<std::string>& title,
        const std::optional<std::string>& previousTitle, UndoManager* undoManager);
    // Sets `symbol`; the undo sets `previousSymbol` ("Change Icon").
    void changeGroupIcon(const Uuid& group, const std::optional<std::string>& symbol,
        const std::optional<std::string>& previousSymbol, UndoManager* undoManager);
    // The groups of the node's project it can move into: all but itself and those below it.
    std::vector<GroupChoice> groupChoices(const TreeNode& excluding);
    // Makes the node the last child of `into` (none: its project's top level) ("Move").
    void moveNode(const TreeNode& node, const std::optional<Uuid>& into, UndoManager* undoManager);
    // Adds the document as the last child of `parent`; false (logged "Not added: ...") when the
    // store refuses, as when the group already holds it ("Add to Project").
    bool addToProject(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& parent,
        UndoManager* undoManager);

    // The Folders tab's tree, built by the installed builder only when the projects, paths,
    // listings or recent paths changed since the last build; none without a builder. Every
    // folder id met is remembered with its path.
    struct FolderTreeBuild {
        std::shared_ptr<const FolderTree> tree;
        // Every folder id of the tree with its path.
        std::unordered_map<Uuid, std::string> paths;
    };
    using FolderTreeBuilder = std::function<FolderTreeBuild(AppModel&)>;
    void setFolderTreeBuilder(FolderTreeBuilder builder);
    std::shared_ptr<const FolderTree> currentFolderTree();
    // A folder id's path: from the trees built in this launch, else from the folders chosen in
    // earlier launches ("library.folders.chosen"); none otherwise.
    std::optional<std::string> chosenFolderPath(const Uuid& folder) const;
    // Keeps the chosen folder's path for later launches (at most 20; the 21st starts over).
    // An id that is not a folder of a built tree is ignored.
    void rememberChosenFolder(const Uuid& folder);
    // ---- end of library edits, trees, projects and the folder tree ----

    // Observed library state.
    ModelProperty<std::unordered_map<Uuid, RepoFile>> remoteFiles;
    // Newest first. Adding or dropping a path raises `foldersRevision`; reordering does not.
    ModelProperty<std::vector<RecentFile>> recents;
    ModelProperty<std::vector<ProjectSummary>> projects;
    ModelProperty<std::vector<LabelSummary>> labels;
    ModelProperty<std::unordered_map<Uuid, std::set<Uuid>>> labelsByPointer;
    // Front-matter tags by document; every write raises `labelsRevision`.
    ModelProperty<std::unordered_map<Uuid, std::vector<std::string>>> fileTags;
    ModelProperty<SheetRequest<NewLabelRequest>> newLabel;
    ModelProperty<std::optional<Uuid>> deskRequest;
    // Raised after every reload of the projects, always notifying.
    ModelProperty<std::int64_t> treeRevision;
    ModelProperty<std::unordered_map<Uuid, PointerState>> states;
    // Every write empties the children cache and raises `foldersRevision`.
    ModelProperty<std::unordered_map<Uuid, std::string>> paths;
    ModelProperty<std::vector<Notice>> notices;
    ModelProperty<std::unordered_map<Uuid, std::int64_t>> folderNoticeCounts;
    ModelProperty<std::unordered_map<Uuid, std::vector<SearchMatch>>> suggestions;
    // Relative paths of the markdown files inside each watched folder; every write raises
    // `foldersRevision`.
    ModelProperty<std::unordered_map<Uuid, std::vector<std::string>>> listings;
    ModelProperty<std::optional<Uuid>> focusedNode;

    // Plain state, observed by no one.
    // Set by a reader window when the application was asked to open a file from outside.
    bool openedFromOutside = false;
    std::optional<Date> lastRemoteCheck;
    std::optional<Instant> missingFollowedAt;
    // Cache keys: raised when labels, assignments or tags change, and when paths, listings or
    // the set of recent paths change.
    std::int64_t labelsRevision = 0;
    std::int64_t foldersRevision = 0;
    std::map<ChildrenKey, std::vector<TreeNode>> childrenCache;
    // The `treeRevision` the children cache holds; -1 so the first lookup always misses.
    std::int64_t childrenRevision = -1;
    std::unordered_map<Uuid, std::string> folderPaths;

    // ---- Label operations (Projects subsystem) keep their state here ----
    // Documents per label, valid while its key [treeRevision, foldersRevision, labelsRevision,
    // number of labels] holds.
    std::optional<std::pair<std::vector<std::int64_t>, std::unordered_map<Uuid, std::int64_t>>> labelCountsCache;
    // Expires when the model goes: for undo closures kept by windows that may outlive it.
    std::weak_ptr<bool> lifetime() const { return m_alive; }
    // ---- end of label operations ----

    // Reads, recents and GitHub files (AppModelReads.cpp).
    // Records that a local document's bytes, of this digest, were read and shown: the pointer
    // becomes current. A store failure is logged ("Could not record a read: ...") and the state stays.
    void recordRead(const Uuid& pointer, const ContentDigest& content);
    // The same after an editor wrote these bytes, with the store's commit queued on its writer
    // thread so that the editor does not wait for the disk; the pointer becomes current once it is
    // committed (the same failure is logged when it is not).
    void recordWritten(const Uuid& pointer, const ContentDigest& content);
    // The same for a GitHub document; `sha` becomes the baseline of the next remote check.
    // The pointer becomes current even when the store refuses.
    void recordRemoteRead(const Uuid& pointer, const ContentDigest& content, const std::optional<std::string>& sha);
    void setRemoteState(PointerState state, const Uuid& pointer);
    // Puts the document first in `recents` at once and reloads Recents from the store 0.3 s
    // after the last of a burst of openings (at once for a document the model does not know).
    void noteOpened(const Uuid& pointer);
    // The pointer of the GitHub file (registered when new); none, logged, when the store refuses.
    std::optional<Uuid> openGitHubFile(const RepoFile& file);
    // Adds the GitHub file at the top level of the project; a refusal is logged.
    void addGitHubFile(const RepoFile& file, const Uuid& project);

    // Backlinks and front-matter tags (AppModelTagIndex.cpp).
    BacklinkIndex& backlinkIndex();
    // Documents were just added to the library: the tag index runs now, so that their
    // front-matter tags show without waiting for the next pass that finds changed content.
    void documentsAdded();
    // The pointer to file a document's labels and tags under: its own, or for a file in a
    // watched folder the pointer registered at its path; none when there is none.
    std::optional<Uuid> pointerID(const LibraryDocument& document);

private:
    struct Background;

    void installWriteRules();
    // The start-up, step by step (AppModelStartup.cpp).
    void runStartup(Injected injected);
    void makeGitHubAccount(std::shared_ptr<GitHubAccount> supplied);
    void makeHistoryRecorder(bool storeSupplied, std::shared_ptr<HistoryStore> supplied);
    void openLibraryStore(std::shared_ptr<ProjectStore> supplied, const StoreFactory& makeStore);
    // Start-up's background steps: keeping the library in step, then its upkeep.
    void startWatching();
    void startUpkeep();

    // Background work that start-up begins (AppModelBackground.cpp).
    void indexTags(Duration after);
    void observeTermination();
    void checkKeyring();
    void pruneHistory();
    // Ends the editing sessions, waits up to 2 seconds for the history's queue and for the library's
    // queued writes; once.
    void flushWrites();

    // ---- Library edits with undo, trees, projects and the folder tree (private) ----
    // Registers `action` on the model, held weakly, and names the step when `name` is given.
    void registerUndo(UndoManager* undoManager, std::function<void(AppModel&)> action, const char* name);
    void logChangeFailure(const std::exception& error) const;
    // Runs `body` as one store transaction; a failed commit is logged and the projects reloaded.
    bool inOneStoreTransaction(const std::function<void()>& body);
    // The store's removal, logged when refused.
    std::optional<TreeSnapshot> removeNodeLogged(const Uuid& node);
    void registerRestore(TreeSnapshot snapshot, UndoManager* undoManager, const char* name);
    // Runs `remove` in one transaction, then reloads and registers a restore per snapshot it
    // collected ("Remove from Project"); false when nothing was removed.
    bool removeNodesWithUndo(const std::function<void(std::vector<TreeSnapshot>&)>& remove, UndoManager* undoManager);
    // Whether `candidate` is `node` or lies below it.
    bool isWithinSubtree(const Uuid& candidate, const Uuid& node);
    // The store move of the move operations, with its reload and exact undo.
    void performMove(const Uuid& node, const NodePlace& to, UndoManager* undoManager);
    // Puts the node's subtree back to the rows of `before`, and registers the move again.
    void undoMove(const Uuid& node, const TreeSnapshot& before, UndoManager* undoManager);
    void reloadPaths();
    std::optional<std::pair<std::vector<std::int64_t>, std::shared_ptr<const FolderTree>>> m_folderTreeCache;
    FolderTreeBuilder m_folderTreeBuilder;
    // ---- end (private) ----

    AppServices m_services;
    Logger m_log { LogCategory::app };
    std::shared_ptr<GitHubAccount> m_github;
    std::shared_ptr<HistoryRecorder> m_history;
    std::shared_ptr<ProjectStore> m_store;
    std::optional<std::string> m_storeFailure;
    bool m_backgroundStarted = false;
    bool m_tagIndexWaiting = false;
    // Work that comes back to the main thread checks this before touching the model.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<Background> m_background;

    // Reads, recents and the backlink index: their tasks stop when the model goes.
    struct IndexWork;
    IndexWork& indexWork();
    bool bringRecentToFront(const Uuid& pointer, LibraryDate openedAt);
    Task<void> refreshRecentsSoon(std::weak_ptr<bool> alive);
    Task<void> indexTagsAfter(Duration delay, std::weak_ptr<bool> alive);
    // Every local document of the library, for the tag index.
    std::vector<LibraryDocument> indexedDocuments();
    // Shared, so that files that do not know the type can still destroy the model.
    std::shared_ptr<IndexWork> m_indexWork;

    // ---- Keeping the library in step: reconcile passes, watched folders, mounts, missing-file searches ----
public:
    // Schedules a pass of the library store over `only` (none: the whole library) and returns at
    // once. A whole-library request replaces whatever runs; a subset request replaces a running
    // subset pass and takes over the pointers that pass had not finished; a subset request made
    // while a whole-library pass is pending or running waits for it, merged with the other
    // subsets waiting there.
    void reconcile(std::optional<std::set<Uuid>> only);
    // A reader window became active: the whole library when the last such check is 600 seconds
    // old, else the periodic pointers.
    void followUpMissing();
    // (Re)starts the pass over the periodic pointers every 60 seconds while there are projects.
    void startPeriodicPass();
    // Starts a check of the GitHub documents unless one ran in the last 600 seconds (unless
    // forced), the request budget is low or there are none.
    void checkRemoteFiles(bool force);
    // Asks GitHub for each document's blob identifier, one request at a time, and stores the
    // states found; stops early once fewer than 10 requests remain, keeping those for the user.
    Task<void> runRemoteCheck(std::unordered_map<Uuid, RepoFile> files);
    // The pointers whose state is missing; the pointers with a path, less the missing ones.
    std::set<Uuid> missingPointers() const;
    std::set<Uuid> periodicPointers() const;
    // True while a whole-library pass is pending or running.
    bool reconcilingAll() const;
    // Passes that ran to their end and updated the model.
    std::int64_t completedReconcilePasses() const;

    // Follows mounts and unmounts: each restarts the folder watchers and checks the library.
    void watchVolumes();
    void mountsChanged();

    // Watched folders: one watcher each, their listings, and the re-check of what lies inside
    // a folder where something changed (1 second after the last change).
    void watchFolders();
    void stopWatchingFolders();
    void handleFolderEvents(const FolderChange& change, const Uuid& folder, const std::string& path);
    void noteFolderChange(const std::string& path);
    // Refreshes the folder's listing and lets the store review it (`changed`: renames inside
    // the folder, relative paths), then the notices.
    Task<void> scanFolder(Uuid folder, std::map<std::string, std::string> changed);
    Task<void> scanFolderFirstTime(Uuid folder);
    void rescanFolders();
    // The folder's watcher; null when it has none.
    const FolderWatcher* folderWatcher(const Uuid& folder) const;
    std::size_t folderWatcherCount() const;
    const std::set<std::string>& changedFolders() const;

    // The automatic search for a pointer that went missing; its matches go to `suggestions`.
    // At most a few searches walk the disk at once; the rest wait their turn.
    Task<void> suggestMatches(Uuid pointer, SearchTarget target, std::vector<std::filesystem::path> folders);
    // The interactive search of the Locate sheets; stopping the awaiting task stops the walk.
    // Empty when the pointer has nothing to search for.
    Task<std::vector<SearchMatch>> findMatches(Uuid pointer, std::vector<std::filesystem::path> folders,
        std::shared_ptr<SearchProgressReport> report);

private:
    struct Sync;
    Sync& sync() const;
    Task<void> reconcilePass(std::shared_ptr<appmodel::ReconcileRun> run);
    void applyPass(const std::unordered_map<Uuid, PointerState>& results,
        const std::unordered_map<Uuid, PointerState>& before, std::int64_t changesBefore);
    void startAutomaticSearch(const Uuid& pointer);
    Task<void> checkChangedFolders();
    // Declared last: destroyed first, stopping its tasks before the state they use goes.
    mutable std::shared_ptr<Sync> m_sync;
};

}
