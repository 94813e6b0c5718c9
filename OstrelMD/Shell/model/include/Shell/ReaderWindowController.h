#pragma once

#include <Shell/OpenHandler.h>
#include <Shell/OpenModelLibrary.h>
#include <Shell/ReaderSceneState.h>
#include <Shell/ReaderWindowModel.h>
#include <Shell/WindowRestoration.h>

#include <AppModel/AppModel.h>
#include <DocumentView/NavigationHistory.h>
#include <Focus/HistoryCommand.h>
#include <Focus/ReaderFind.h>
#include <FileCommands/ExportFormat.h>
#include <FileCommands/FileCommandRequest.h>
#include <LibraryBrowser/AppModelLibrarySource.h>
#include <LibraryBrowser/LibraryQueries.h>
#include <LibraryBrowser/LibraryScope.h>
#include <LibraryBrowser/RepoFilesModel.h>

#include <PlatformKit/Logger.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Subscription.h>
#include <PlatformKit/Uuid.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// What a reader window asks of the application beyond the model.
struct ReaderWindowPorts {
    AppModel& model;
    // Opens another reader window for a pointer.
    std::function<void(std::optional<Uuid>)> openWindow;
    // The default-application questions; unset ones answer "this application is the default".
    std::function<bool()> isDefaultApp;
    // The display name of the application that opens markdown files; none when none does.
    std::function<std::optional<std::string>()> defaultHandlerName;
    std::function<bool()> makeDefaultApp;
    // Where the window's values are kept for the next start; null keeps nothing.
    WindowRestoration* restoration = nullptr;
    // A file is to be shown in this window: a close under way is called off.
    std::function<void()> stayOpen;
};

// Whether Back and Forward can be taken.
struct HistorySteps {
    bool back = false;
    bool forward = false;
    friend bool operator==(const HistorySteps&, const HistorySteps&) = default;
};

// The banner that offers to make this application the default for markdown files.
struct DefaultAppBanner {
    static constexpr const char* symbol = "doc.text";
    static constexpr const char* makeDefaultTitle = "Make Default";
    static constexpr const char* notNowTitle = "Not Now";
    std::string text;
    friend bool operator==(const DefaultAppBanner&, const DefaultAppBanner&) = default;
};

// "Ostrel MD is not the app that opens Markdown files." without a handler, else "Markdown files
// open in NAME." with every ".app" taken out of the name.
std::string defaultAppBannerText(const std::optional<std::string>& handlerName);

// The logic of one reader window: its selection and what the detail column shows for it, the
// values kept with the window for the next start, the sidebar's visibility, the command tokens
// the document pane acts on, the document commands and the other values published for the
// menus, Back and Forward, the default-application banner, the reader's Larger shortcut and New
// File. Everything of the launch flow and the splash is its ReaderWindowModel's. Main thread
// only; the environment and the ports outlive it.
class ReaderWindowController {
public:
    enum class ColumnVisibility { all, detailOnly };
    enum class Column { sidebar, detail };
    enum class ScenePhase { active, inactive, background };

    static constexpr std::string_view fontSizeKey = "appearance.fontSize";
    static constexpr double defaultFontSize = 16;
    static constexpr double largestFontSize = 28;
    static constexpr std::string_view defaultAppAskedKey = "defaultApp.asked";

    // A new window: `restored` carries the values of a window brought back from the last run
    // (its selection wins over `documentID`); none starts with the defaults.
    ReaderWindowController(ReaderWindowEnvironment& environment, ReaderWindowPorts ports,
        std::optional<Uuid> initialSelection, std::optional<WindowRestoration::Record> restored = std::nullopt);
    ~ReaderWindowController();
    ReaderWindowController(const ReaderWindowController&) = delete;
    ReaderWindowController& operator=(const ReaderWindowController&) = delete;

    ReaderWindowModel& window() { return m_window; }
    FocusedValues& focusedValues() { return m_window.focusedValues(); }
    AppModel& model() { return m_ports.model; }
    const Uuid& restorationID() const { return m_restorationID; }

    // The selection and what it names.
    Observable<std::optional<Uuid>>& documentID() { return m_window.documentID(); }
    // The document the selection names; none while it names a scope (Home included).
    std::optional<Uuid> selectedDocument() const;
    // The scope the list shows; none while a document is selected.
    std::optional<LibraryScope> scope() const;
    // Whether Back or Forward may land on this id: a document with a known path, a GitHub
    // document, or a library scope.
    bool canNavigate(const Uuid& id) const;

    // The values kept with the window.
    Observable<ReaderSceneState::Sidebar>& storedSidebar() { return m_storedSidebar; }
    Observable<bool>& outlineShown() { return m_window.outlineShown(); }
    Observable<WindowState::Mode>& mode() { return m_mode; }
    ReaderSceneState sceneState() const;

    // The split view's columns, following the stored sidebar.
    Observable<ColumnVisibility>& columnVisibility() { return m_columnVisibility; }
    Observable<Column>& compactColumn() { return m_compactColumn; }
    // The user hid or showed the sidebar.
    void setColumnVisibility(ColumnVisibility visibility);
    // Whether the outline inspector is up: wanted, and a document selected.
    bool inspectorShown() const;

    // Command tokens for the document pane. Each command stores a fresh value.
    Observable<int>& reloadToken() { return m_reloadToken; }
    Observable<std::optional<ExportCommand>>& exportCommand() { return m_exportCommand; }
    Observable<std::optional<Uuid>>& historyCommand() { return m_historyCommand; }
    Observable<std::optional<Uuid>>& nameVersionCommand() { return m_nameVersionCommand; }
    // The file command the prompts carry out.
    Observable<std::optional<FileCommandRequest>>& fileRequest() { return m_fileRequest; }
    // The document commands; each does nothing without a selected document.
    void reload();
    void exportDocument(std::optional<ExportFormat> format);
    void showVersionHistory();
    void nameCurrentVersion();
    void fileCommand(FileCommandRequest::Kind kind);

    // Sheets and importers.
    Observable<bool>& settingsSheet() { return m_settingsSheet; }
    Observable<std::optional<ImporterMode>>& importer() { return m_window.importer(); }
    Observable<bool>& creatingFile() { return m_window.creatingFile(); }
    Observable<bool>& convertingWord() { return m_window.convertingWord(); }
    Observable<bool>& githubShown() { return m_window.githubShown(); }
    Observable<std::optional<RepoTarget>>& githubStart() { return m_githubStart; }
    void openGitHub(std::optional<RepoTarget> start);

    // What the find commands use of the window's reader session; published while a document is
    // selected.
    void setReaderFind(std::optional<ReaderFind> find);

    // Navigation.
    Observable<HistorySteps>& steps() { return m_steps; }
    // A document the list is to scroll to after a step onto a list.
    Observable<std::optional<Uuid>>& reveal() { return m_reveal; }
    void stepHistory(NavigationStep direction);
    const NavigationHistory& history() const { return m_history; }
    // Selects a pointer in a mode (the list's edit action, a converted Word document).
    void show(const Uuid& pointer, WindowState::Mode mode);
    // A link to another library document.
    void showDocument(const Uuid& pointer);

    // The default-application banner; none while it is not to be shown.
    Observable<bool>& isDefaultApp() { return m_isDefaultApp; }
    std::optional<DefaultAppBanner> defaultAppBanner() const;
    void makeDefault();
    void notNow();

    // The reader's Larger shortcut: one point up, at most 28.
    void largerText();

    // New File chose `url`: writes the new file's line feed in one step (the old file whole, or
    // the new one) and opens it; when it cannot be written, the text to tell the person.
    std::optional<std::string> createNewFile(const std::filesystem::path& url);
    // New File saved `url`: the file joins the library with one `created` version of its line
    // feed and opens in the editor. A store failure is logged and shows nothing.
    void openNewFile(const std::filesystem::path& url);

    // Reactions.
    void appeared();
    void setScenePhase(ScenePhase phase);
    // The user closed the window: it is not brought back at the next start.
    void closedByUser();

    // Files, folders and URLs handed to this window: dropped or picked (open), or opened from
    // outside (handleOpenURL, which first sets the launch panels aside). Whether anything was
    // taken.
    bool open(const std::vector<std::string>& uris);
    void handleOpenURL(const std::vector<std::string>& uris);
    OpenHandler& opening() { return m_opening; }

private:
    void selectionChanged(const std::optional<Uuid>& selection);
    void recordVisit(const std::optional<Uuid>& selection);
    void updateSteps();
    void publishDocumentCommands();
    void publishHistory();
    void saveRestoration();
    void refreshDefaultApp();

    ReaderWindowPorts m_ports;
    Uuid m_restorationID;
    bool m_forgotten = false;
    AppModelLibrarySource m_source;
    LibraryQueries m_queries;
    ReaderWindowModel m_window;
    Logger m_log { LogCategory::open };
    OpenModelLibrary m_openLibrary;
    OpenHandler m_opening;

    Observable<ReaderSceneState::Sidebar> m_storedSidebar;
    Observable<WindowState::Mode> m_mode;
    Observable<ColumnVisibility> m_columnVisibility { ColumnVisibility::all };
    Observable<Column> m_compactColumn { Column::sidebar };
    Observable<int> m_reloadToken { 0 };
    Observable<std::optional<ExportCommand>> m_exportCommand;
    Observable<std::optional<Uuid>> m_historyCommand;
    Observable<std::optional<Uuid>> m_nameVersionCommand;
    Observable<std::optional<FileCommandRequest>> m_fileRequest;
    Observable<bool> m_settingsSheet { false };
    Observable<std::optional<RepoTarget>> m_githubStart;
    Observable<HistorySteps> m_steps;
    Observable<std::optional<Uuid>> m_reveal;
    Observable<bool> m_isDefaultApp { true };
    NavigationHistory m_history;
    std::optional<ReaderFind> m_readerFind;
    std::optional<ScenePhase> m_scenePhase;
    std::optional<Uuid> m_publishedDocument;
    bool m_documentCommandsPublished = false;
    std::vector<Subscription> m_subscriptions;
};

}
