#pragma once

#include <DocumentView/Banner.h>
#include <DocumentView/ConflictDiff.h>
#include <DocumentView/DeskSettings.h>
#include <DocumentView/EditedOutline.h>
#include <DocumentView/ScrollSync.h>
#include <DocumentView/DocumentLibrary.h>
#include <DocumentView/HeldTyping.h>
#include <DocumentView/LoadState.h>
#include <DocumentView/ReaderSession.h>
#include <DocumentView/RichPrompt.h>
#include <DocumentView/WindowState.h>

#include <AppModel/ModelProperty.h>
#include <EditorKit/EditorFont.h>
#include <FileCommands/ExportFormat.h>
#include <EditorKit/EditorSession.h>
#include <EditorKit/MarkdownCommand.h>
#include <HistoryKit/FileVersion.h>
#include <RenderKit/ReaderEvent.h>
#include <PlatformKit/Clock.h>
#include <PlatformKit/KeyedTask.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/Subscription.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/WorkerPool.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

struct AddToProjectMenu;
class FocusedValues;

// The document pane of a reader window: turns the selected pointer into a rendered document
// through its load machine, follows the file on disk, opens the editor that Edit and Split need
// and asks before unsaved edits would be dropped. The window hands it the selection, the mode
// and the scene phase; views observe the published properties and call the actions. Main thread
// only; the work it started ends unseen when it is destroyed.
class DocumentDetail {
public:
    // `shown`: the text the pane shows of the document, for the session to keep when the file
    // still holds it (EditorSession::open).
    using OpenEditor = std::function<Task<std::shared_ptr<EditorSession>>(FileLocation, EditorFont, double fontSize, bool autosave,
        SharedText shown)>;

    enum class ScenePhase { active, inactive, background };

    // How the open editor looks: paragraph focus and its fade, the source editor's face and size.
    struct EditorLook {
        bool focus = false;
        double fade = DeskSettings::defaultFocusFade;
        double fontSize = 16;
        EditorFont font = EditorFont::sfMono;
        friend bool operator==(const EditorLook&, const EditorLook&) = default;
    };

    struct Environment {
        DocumentLibrary* library = nullptr;
        ReaderSession* session = nullptr;
        Settings* settings = nullptr;
        Clock* clock = nullptr;
        WorkerPool* pool = nullptr;
        // Opens the editing session of a local document; throws when the file cannot be read.
        OpenEditor openEditor;
        // Whether a path lies on a drive that is not connected; none answers false.
        std::function<bool(const std::string& path)> isOnMissingVolume;
        // The window's actions: select a sidebar item, open the desk window of a pointer.
        std::function<void(const Uuid&)> navigate;
        std::function<void(const Uuid&)> openDeskWindow;
        // Applies the settings of focus mode and the editor font to the open editor's views.
        std::function<void(EditorSession&, const EditorLook&)> applyEditorLook;
        // The page controller of the session's rich-text editor, for find and Escape (none when
        // it has none), and what gives the editor the session shows the keyboard (the rich-text
        // page once it is ready).
        std::function<RichTextController*(EditorSession&)> richController;
        std::function<void(EditorSession&)> focusEditor;
        // The library's Home in the sidebar.
        Uuid homeID;
        // Debounce of the file watcher.
        Duration watchDebounce = std::chrono::milliseconds(150);

        // ---- Links, version flows and the toolbar ----
        // Opens a web or mail address with the desktop's default application.
        std::function<void(const std::string& uri)> openURL;
        // Restore a version over the file, and name the file's current content. Both throw on
        // failure (AppModel::RestoreError, or the failing step's error); unset, they fail.
        std::function<Task<void>(FileVersion, FileLocation)> restoreVersion;
        std::function<Task<void>(std::string, FileLocation)> nameVersion;
        // Dismisses the desk window of a pointer (its text then comes back to the pane).
        std::function<void(const Uuid&)> closeDeskWindow;
    };

    // Unsaved edits that closing the editor would drop: the window asks Save / Don't Save /
    // Cancel and answers with answerClosePrompt().
    struct ClosePrompt {
        Uuid pointer;
        std::string displayName;
        // The selection that waits for the answer.
        std::optional<Uuid> pendingSelection;

        friend bool operator==(const ClosePrompt&, const ClosePrompt&) = default;
    };

    // A request for the sheet that finds a missing file.
    struct LocateRequest {
        Uuid pointer;
        std::string name;
        friend bool operator==(const LocateRequest&, const LocateRequest&) = default;
    };

    // The two texts the conflict review compares.
    struct ConflictTexts {
        std::string mine;
        std::string theirs;
        friend bool operator==(const ConflictTexts&, const ConflictTexts&) = default;
    };

    // A banner's button.
    struct BannerAction {
        std::string title;
        std::function<void()> run;
    };

    // The Focus and Zivodav Eror buttons of the toolbar, while an editor mode shows a local file.
    struct EditorTools {
        bool focusOn = false;
        std::string focusHelp;
        std::string focusValue;
        bool deskEnabled = false;
        friend bool operator==(const EditorTools&, const EditorTools&) = default;
    };

    // What the file picker is asked for: the first of the three requests that is set.
    struct PickRequest {
        enum class Kind { access, imageFolder, relink } kind = Kind::access;
        std::filesystem::path url;
        Uuid pointer;
        friend bool operator==(const PickRequest&, const PickRequest&) = default;
    };

    // Keys whose change restarts a task of the pane.
    struct WatchKey {
        std::filesystem::path url;
        std::filesystem::path scopeURL;
        bool active = false;
        friend bool operator==(const WatchKey&, const WatchKey&) = default;
    };
    struct EditorKey {
        std::optional<Uuid> pointerID;
        bool wanted = false;
        friend bool operator==(const EditorKey&, const EditorKey&) = default;
    };
    struct SurfaceKey {
        std::optional<Uuid> pointerID;
        bool rich = false;
        friend bool operator==(const SurfaceKey&, const SurfaceKey&) = default;
    };

    static constexpr std::string_view autoUpdateKey = "files.autoUpdate";
    static constexpr std::string_view highlightChangesKey = "files.highlightChanges";
    static constexpr std::string_view autosaveKey = "files.autosave";
    static constexpr std::string_view focusKey = DeskSettings::focusKey;
    static constexpr std::string_view focusFadeKey = DeskSettings::focusFadeKey;

    explicit DocumentDetail(Environment environment);
    ~DocumentDetail();
    DocumentDetail(const DocumentDetail&) = delete;
    DocumentDetail& operator=(const DocumentDetail&) = delete;

    // Published state.
    ModelProperty<LoadState> state;
    ModelProperty<std::optional<Uuid>> documentID;
    ModelProperty<WindowState::Mode> mode { WindowState::Mode::read };
    ModelProperty<std::shared_ptr<EditorSession>> editor;
    // Typing the view keeps for an editor that has not taken it yet; closing counts it.
    const std::shared_ptr<HeldTyping> heldTyping = std::make_shared<HeldTyping>();
    ModelProperty<std::optional<ClosePrompt>> closePrompt;
    ModelProperty<std::optional<LocateRequest>> findRequest;
    ModelProperty<std::optional<ConflictDiff>> review;
    // Split mode couples the reader's and the editor's scrolling.
    ModelProperty<bool> scrollCoupled { false };
    // True from a turn away from the rich-text page until what comes in its place (the source and
    // the reader beside it, or the reader) stands where the page stood: the view covers them
    // meanwhile, so that neither shows first at another place.
    ModelProperty<bool> placingHalves { false };
    // Find goes to the source editor's own find bar: an editor in Edit mode that shows its
    // markdown source, not the rich-text page. The menus' editorFind follows it.
    ModelProperty<bool> findsInSourceEditor { false };
    ModelProperty<std::optional<Uuid>> relinkRequest;
    ModelProperty<std::optional<std::filesystem::path>> relinkFolder;
    ModelProperty<std::optional<std::filesystem::path>> accessRequest;
    ModelProperty<std::optional<std::filesystem::path>> imageFolderRequest;
    // The bytes of the GitHub document last fetched (Download a Copy, sharing).
    std::vector<std::uint8_t> remoteBytes;
    // The selection the window should show again after Cancel kept the old document.
    ModelProperty<std::optional<Uuid>> keptSelection;

    // ---- Links, reader events, sheets and the toolbar ----
    using ExportFormat = ostrel::ExportFormat;
    struct ExportRequest {
        Uuid id;
        ExportFormat format = ExportFormat::pdf;
        friend bool operator==(const ExportRequest&, const ExportRequest&) = default;
    };
    struct NewProjectRequest {
        Uuid id;
        std::string suggestedName;
        std::optional<Uuid> pointer;
        friend bool operator==(const NewProjectRequest&, const NewProjectRequest&) = default;
    };
    enum class Resolution { keepMine, takeTheirs, close };
    enum class PickedKind { folder, file };
    using PromptKind = RichPrompt::Kind;

    ModelProperty<std::optional<ExportRequest>> exportRequest;
    ModelProperty<bool> historyShown { false };
    ModelProperty<bool> namingCurrent { false };
    std::string currentVersionName;
    ModelProperty<std::optional<std::string>> nameFailure;
    // Why the last relink from the pane was refused, until the message is dismissed.
    ModelProperty<std::optional<std::string>> relinkFailure;
    // Why a save the person asked for did not reach the file, told until dismissed.
    ModelProperty<std::optional<std::string>> saveFailure;
    ModelProperty<bool> infoShown { false };
    ModelProperty<std::optional<NewProjectRequest>> newProject;
    ModelProperty<bool> downloadingCopy { false };
    ModelProperty<std::optional<std::filesystem::path>> savedCopy;
    // The rich-text editor's link or image prompt while it is asked for.
    ModelProperty<std::optional<RichPrompt>> richPrompt;
    // The reader and the source editor follow each other's scrolling in split mode.
    ScrollSync& sync() { return *m_sync; }

    // The reader's reports for the loaded location.
    void handleReaderEvent(const ReaderEvent& event, const FileLocation& location);
    // Whether the reader is on screen, told by the view: a place given the reader while it is
    // out of sight (in Edit) is taken once it shows, when the page has its width and height again.
    void setReaderShown(bool shown);
    void follow(const std::string& link, const FileLocation& location);
    void followGitHubLink(const std::string& link, const RepoFile& file);
    // The picker's answer; only the first URL counts. A folder is told by the file system.
    void picked(const PickRequest& request, const std::vector<std::filesystem::path>& urls);
    Task<void> reloadImages();

    // Conflict review and the version flows.
    void resolveConflict(Resolution resolution);
    void openHistory();
    void startNamingVersion();
    // The message to show, none on success.
    Task<std::optional<std::string>> restore(FileVersion version, FileLocation location);
    Task<void> saveVersionName();
    void closeLocateSheet();
    void createProject(const std::string& name, const NewProjectRequest& request);

    // The toolbar and the loaded layout.
    bool holdsLoadedLocalDocument() const;
    std::vector<ProjectSummary> projects() { return m_env.library->projects(); }
    void addToProject(const Uuid& project);
    void requestNewProject();
    void requestExport();
    void downloadCopy();
    // The exporter closed, having written `url` or nothing.
    void copySaved(std::optional<std::filesystem::path> url);
    void addCopy(const Uuid& project);
    std::string savedCopyMessage() const;
    // The editor of the loaded document, when one is open for it.
    std::shared_ptr<EditorSession> loadedEditor() const;
    // The document an editor mode opens an editor for: the loaded one, or the one still loading,
    // with its file where known.
    std::optional<std::pair<Uuid, std::filesystem::path>> editedDocument();
    void bringBackFromDesk();
    // The rich-text editor's link or image prompt answered: the command goes to its page.
    void insertFromPrompt(PromptKind kind, const std::string& address, const std::string& text);
    // A formatting command from the Format menu or the format bar for `session`'s editor: the
    // rich-text page's own command, its link or image prompt, or an edit of the source text.
    void perform(const MarkdownCommand& command, const std::shared_ptr<EditorSession>& session);

    // The window's inputs. A new selection while the editor holds edits that closing would drop
    // waits for closePrompt's answer. Returns whether the selection was taken at once.
    bool select(std::optional<Uuid> pointer);
    void reload();
    void setScenePhase(ScenePhase phase);
    ScenePhase scenePhase() const { return m_scenePhase; }
    // Save / Don't Save / Cancel for the open prompt; nothing without one.
    void answerClosePrompt(EditorSession::CloseChoice choice);
    // Before a command makes the document it will show (New File): `next` runs once edits of the
    // shown document that closing would drop are saved or discarded, at once when there are none;
    // never after Cancel or a save that failed, so nothing is made for a pane that stays.
    void leaveShownThen(std::function<void()> next);
    // The pane leaves the window: the editor is closed (or left to the desk).
    void disappear();

    // Derived values, computed on every read.
    std::vector<WindowState::Mode> availableModes() const;
    WindowState::Mode effectiveMode() const;
    std::optional<WatchKey> watchKey() const;
    EditorKey editorKey() const;
    SurfaceKey surfaceKey() const;

    // The load and live updates.
    Task<void> load();
    Task<void> reloadFromDisk();
    Task<void> presentUpdate(ReaderDocument document, FileLocation location);
    bool watchPaused() const { return m_watchPaused; }
    int loadToken() const { return m_loads.current; }

    // Banners.
    std::vector<BannerAction> bannerActions(const Banner& banner);
    Task<void> dismissChanges();
    void updateFromDisk();
    void dismissBanner();
    Task<void> keepMine();
    // File › Save: the session's explicit save, its failure told (but for a file in the Trash,
    // which the banner tells).
    Task<void> saveAsked(std::shared_ptr<EditorSession> session);
    // Tells why a save the person asked for (File › Save, or Save in the question) did not reach
    // the file, as saveAsked does.
    void tellSaveFailure(EditorSession& session);
    Task<void> takeTheirs();
    void reviewConflict();
    void grantImageFolder();
    void relinkTrashed();
    void removeTrashed();

    // The missing and access-lost views.
    std::optional<SearchMatch> suggestion() const;
    std::string suggestionText(const SearchMatch& match) const;
    void relinkToSuggestion(const SearchMatch& match);
    void showAllMatches(const SearchMatch& match);
    void relinkFromFolder(const std::filesystem::path& folder);
    void locateMissing();
    void removeMissing();
    void grantAccess(const std::filesystem::path& url);
    static std::string downloadingText(const std::string& displayName);
    // The grant through which a page of this library may show a local image: the reader's and
    // the rich-text editor's share it, so both show the same pictures.
    static DocumentReader::LocalImageAccess grantedImageAccess(DocumentLibrary& library);
    std::optional<PickRequest> pickRequest() const;
    // The picker closed: every request goes.
    void clearPickRequests();

    // Focus mode, menu values and the desk.
    void toggleFocus();
    // None when the buttons are not shown.
    std::optional<EditorTools> editorTools() const;
    void openOnDesk();
    void deskRequestChanged();
    // Publishes (or withdraws) the pane's values for the menus.
    void publish(FocusedValues& values);

    ReaderSession& session() { return *m_env.session; }
    // The open editor, where the mode shows one, takes the keyboard.
    void focusEditor();
    DocumentLibrary& library() { return *m_env.library; }
    Settings& settings() { return *m_env.settings; }

private:
    enum class Slot { watch, editor, surface, focus };

    AddToProjectMenu addToProjectMenu(const FileLocation& location);

    Task<void> loadRemote(Uuid pointer, RepoFile file, bool isReload, int token);
    Task<void> applyLoadFailure(std::exception_ptr failure, Uuid pointer, std::optional<std::filesystem::path> resolved,
        int token);
    // Where the pointer's file is, from the model's paths, else the resolved location, else the store.
    std::optional<std::filesystem::path> knownPath(const Uuid& pointer, std::optional<std::filesystem::path> resolved);
    // `otherBytes` holds the file's bytes only where they differ from `text`.
    // The page takes a while to tell a long document's outline: one made from its text comes first.
    Task<void> showSourceOutline(Uuid pointer, SharedText text, int token);
    Task<void> showLoaded(Uuid pointer, FileLocation location, std::string otherBytes, std::string text,
        ContentDigest digest, bool isReload, int token);
    Task<void> watch(std::optional<WatchKey> key);
    Task<void> editorTask(EditorKey key);
    // The load of `pointer` is about to turn the pane from the document it shows: edits that came
    // into that document's editor since the switch was taken (typed while the next file was read)
    // are asked about first, with their document still shown and selected again. Whether the load
    // goes on.
    Task<bool> turnsFromShownDocument(Uuid pointer, int token);
    // The editor of the document shown, when a load of `pointer` would turn the pane from it.
    std::shared_ptr<EditorSession> editorLeftFor(const Uuid& pointer) const;
    Task<void> applySurface(SurfaceKey key);
    void applyFocus();
    // The loaded file moved: the pane takes its new location (title, watcher) and the open
    // editor follows it. Gives whether it moved.
    void pathsChanged();
    Task<bool> followMove(Uuid pointer);
    void catchUpWithMove(const Uuid& pointer, const std::filesystem::path& found);
    void followInEditor();
    EditorLook editorLook() const;
    Task<void> closeEditor(std::shared_ptr<EditorSession> session);
    Task<void> finishClosePrompt(ClosePrompt prompt, EditorSession::CloseChoice choice);
    Task<void> leaveShown(std::function<void()> next);
    // What waits for the answer to `prompt` (leaveShownThen); nothing for any other question.
    std::function<void()> takeAfterLeaving(const ClosePrompt& prompt);
    void keepSelection();
    void setDocument(std::optional<Uuid> pointer);
    void connectEditor(const std::shared_ptr<EditorSession>& session);
    // The pane turned from `before` to `now`: what comes opens where what was shown stood.
    void followShownHalf(WindowState::Mode before, WindowState::Mode now);
    // The pane turned from the rich-text page, whose top showed `line`, to the source.
    void followRichPage(std::optional<std::size_t> line);
    // The source, beside the reader, goes to the place last read.
    void followReadingPosition();
    void scrollReaderTo(std::size_t line);
    // Placing the halves (placingHalves): begun as the pane turns away from the page, ended once
    // the halves stand where it stood or will not be taken there.
    void beginPlacing(const Uuid& pointer);
    void endPlacing();
    // What a reader scroll starting now calls once it ended: the end of the placing, when this
    // scroll is what places the halves.
    std::function<void()> placedByThisScroll();
    std::optional<std::size_t> m_readerPlaceWhenShown;
    // The document whose halves are being placed, which placing it is, and whether the reader's
    // next scroll, once it starts, is what places them.
    std::optional<Uuid> m_placingFor;
    std::uint64_t m_placing = 0;
    bool m_placingAwaitsReader = false;
    bool m_readerShown = true;
    void refreshTasks();
    void startLoad();
    void spawn(Task<void> task);
    Task<void> handOffToDesk(std::shared_ptr<EditorSession> session);
    // For work that must finish even when the pane goes first (closing or saving an editor): it
    // holds what it needs and never touches the pane.
    void release(Task<void> task);
    bool isCurrent(int token) const { return m_loads.isCurrent(token); }
    bool isBackground() const { return m_scenePhase == ScenePhase::background; }

    Environment m_env;
    Logger m_log { LogCategory::open };
    std::unique_ptr<ScrollSync> m_sync;
    // A long document's edits are outlined from their text; the page's outline comes far later.
    EditedOutline m_editedOutline;
    LoadSequencer m_loads;
    int m_reloadToken = 0;
    bool m_watchPaused = false;
    ScenePhase m_scenePhase = ScenePhase::active;
    std::optional<WatchKey> m_watchKey;
    std::optional<EditorKey> m_editorKey;
    std::optional<SurfaceKey> m_surfaceKey;
    std::optional<std::pair<ClosePrompt, std::function<void()>>> m_afterLeaving;
    // The mode in effect when the tasks were last refreshed.
    std::optional<WindowState::Mode> m_shownMode;
    // The document and mode the editor last took the keyboard for.
    std::optional<std::pair<std::optional<Uuid>, WindowState::Mode>> m_keyboardKey;
    std::optional<std::tuple<std::optional<Uuid>, bool, double, bool>> m_focusKey;
    std::map<std::uint64_t, std::stop_source> m_detached;
    std::uint64_t m_nextDetached = 0;
    KeyedTask<Slot> m_tasks;
    std::vector<Subscription> m_subscriptions;
    Subscription m_editorState;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
