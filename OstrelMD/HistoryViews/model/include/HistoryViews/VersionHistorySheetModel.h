#pragma once

#include <HistoryViews/HistoryAccess.h>
#include <HistoryViews/VersionCopy.h>
#include <HistoryViews/VersionDay.h>
#include <HistoryViews/VersionPreviewPage.h>

#include <PlatformKit/KeyedTask.h>
#include <PlatformKit/Subscription.h>
#include <ProjectKit/FileLocation.h>
#include <RenderKit/ReaderDocument.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class Settings;

// The state and actions of the version history sheet of one document: the versions grouped by
// day, the selected version's preview with the lines it changed, naming, copying and restoring.
// Main thread only; a view observes it and binds the widgets. It keeps nothing once destroyed.
class VersionHistorySheetModel {
public:
    // Restores a version; answers nothing on success, else the message to show.
    using RestoreAction = std::function<Task<std::optional<std::string>>(FileVersion)>;
    // Makes the sheet's reader page on first use.
    using PageFactory = std::function<std::unique_ptr<VersionPreviewPage>()>;

    // The window's editor, when one is open: whose document it edits and how to save it.
    struct Editor {
        Uuid pointerID;
        std::function<Task<void>()> saveIfEdited;
    };

    struct Shown {
        FileVersion version;
        ReaderDocument document;
        std::string text;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    static constexpr std::string_view showChangesKey = "history.showChanges";
    static constexpr std::string_view loadRemoteImagesKey = "files.loadRemoteImages";

    VersionHistorySheetModel(HistoryAccess& history, Settings& settings, FileLocation location,
        std::optional<Editor> editor, RestoreAction restore, PageFactory makePage);
    ~VersionHistorySheetModel();
    VersionHistorySheetModel(const VersionHistorySheetModel&) = delete;
    VersionHistorySheetModel& operator=(const VersionHistorySheetModel&) = delete;

    // Called on every change of what the sheet shows.
    Subscription observeChanges(std::function<void()> listener);

    // Loads the versions (the sheet does this once when it opens).
    void open();
    Task<void> loadVersions(std::optional<Uuid> selecting);

    const FileLocation& location() const { return m_location; }
    bool hasStore() const { return m_history.store() != nullptr; }
    const std::vector<FileVersion>& versions() const { return m_versions; }
    bool loaded() const { return m_loaded; }
    bool showsMessage() const { return !hasStore() || (m_loaded && m_versions.empty()); }
    // The versions grouped by day, headed as seen at the history clock's present date.
    std::vector<VersionDay> days() const;
    std::optional<FileVersion> restoredFromVersion(const FileVersion& version) const;
    std::optional<FileVersion> previousVersion(const Uuid& id) const;
    bool isShowingNewest() const;

    const std::optional<Uuid>& selection() const { return m_selection; }
    void select(std::optional<Uuid> id);
    const std::optional<Shown>& shown() const { return m_shown; }
    VersionPreviewPage* page() const { return m_page.get(); }
    // For an image beside the document, the granted folder that covers it (none when no grant
    // does); the presenter supplies it from the library store.
    using ImageAccess = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;
    const ImageAccess& localImageAccess() const { return m_localImageAccess; }
    void setLocalImageAccess(ImageAccess access) { m_localImageAccess = std::move(access); }
    Settings& settings() const { return m_settings; }
    // Replaces how the reader page is made on first use (the view supplies the real one).
    void setPageFactory(PageFactory makePage) { m_makePage = std::move(makePage); }
    bool showChanges() const;
    void setShowChanges(bool on);
    bool loadRemoteImages() const;

    // Action bar.
    bool restoreEnabled() const { return m_shown && !isShowingNewest() && !m_restoring; }
    std::string restoreTitle() const;
    bool restoring() const { return m_restoring; }
    void restoreShown();
    void beginNaming();
    void makeCopy();
    // The shown text for the clipboard; empty when nothing is shown.
    std::optional<std::string> textToCopy() const;

    // The name prompt.
    const std::optional<FileVersion>& naming() const { return m_naming; }
    const std::string& nameText() const { return m_nameText; }
    void setNameText(std::string text) { m_nameText = std::move(text); }
    // Stores the name (none removes it) and closes the prompt.
    void saveName(std::optional<std::string> name);
    void cancelNaming();
    Task<void> applyName(std::optional<std::string> name, FileVersion version);

    // The file chooser for a copy and the message alert.
    const std::optional<VersionCopy>& copying() const { return m_copying; }
    const std::string& copyName() const { return m_copyName; }
    void finishCopying();
    const std::optional<std::string>& message() const { return m_message; }
    void dismissMessage();

private:
    enum TaskKey { loadTask, previewTask, changesTask, restoreTask, nameTask, copyTask };

    Task<void> loadPreview();
    Task<void> updateChangeMarks();
    Task<void> reloadAfterRestore();
    Task<void> readCopy(FileVersion version);
    void startChangeMarks();
    void changed();

    HistoryAccess& m_history;
    Settings& m_settings;
    FileLocation m_location;
    std::optional<Editor> m_editor;
    RestoreAction m_restore;
    PageFactory m_makePage;
    ImageAccess m_localImageAccess;

    std::vector<FileVersion> m_versions;
    bool m_loaded = false;
    std::optional<Uuid> m_selection;
    std::optional<Shown> m_shown;
    std::unique_ptr<VersionPreviewPage> m_page;
    std::optional<FileVersion> m_naming;
    std::string m_nameText;
    std::optional<VersionCopy> m_copying;
    std::string m_copyName;
    std::optional<std::string> m_message;
    bool m_restoring = false;

    std::map<std::uint64_t, std::function<void()>> m_listeners;
    std::uint64_t m_nextListener = 0;
    std::shared_ptr<VersionHistorySheetModel*> m_self;
    // Declared last: stopping the tasks comes before anything they touch goes.
    KeyedTask<int> m_tasks;
};

}
