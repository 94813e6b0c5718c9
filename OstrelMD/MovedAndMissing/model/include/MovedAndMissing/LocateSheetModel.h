#pragma once

#include <MovedAndMissing/MissingFolder.h>

#include <PlatformKit/Task.h>
#include <PlatformKit/Uuid.h>
#include <ProjectKit/MissingSearch.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

class AppModel;
class LibraryEdits;

// The request that opens the Locate sheet: a missing document and its file name.
struct LocateRequest {
    Uuid pointer;
    std::string name;
    friend bool operator==(const LocateRequest&, const LocateRequest&) = default;
};

// The Locate sheet's controller: the known candidates, the folder searches, the search of the
// whole computer by name, and relinking. Main thread only. Every search's result is dropped
// once the sheet is done (or destroyed); a newer search cancels an older folder search.
class LocateSheetModel {
public:
    enum class PickingKind { grant, folder, file };
    struct Picking {
        PickingKind kind;
        // For grant: the full path of the hit to relink once its folder is granted.
        std::string path;
        friend bool operator==(const Picking&, const Picking&) = default;
    };
    // Finds files on the computer by exact name within a time-out.
    using FindByName = std::function<Task<std::vector<std::string>>(std::string name, std::chrono::milliseconds timeout)>;

    LocateSheetModel(AppModel& model, LibraryEdits& edits, LocateRequest request, std::function<void()> close,
        FindByName findByName);
    ~LocateSheetModel();
    LocateSheetModel(const LocateSheetModel&) = delete;
    LocateSheetModel& operator=(const LocateSheetModel&) = delete;

    // Called whenever anything shown changes.
    void setOnChange(std::function<void()> onChange);

    // The sheet was shown: known candidates, else a search of the store's folders; and the
    // missing file's folder is looked up.
    void start();
    void search(std::vector<std::filesystem::path> folders);
    void searchThisComputer();
    // Relinks to `path` (granting the folder chosen with "Search a Folder…" first when the file
    // lies below it) and closes; a refused relink keeps the sheet open with its message.
    void relink(const std::string& path);
    void chooseFolderToSearch() { setPicking(Picking { PickingKind::folder, {} }); }
    void chooseFile() { setPicking(Picking { PickingKind::file, {} }); }
    void grantAccess(const std::string& path) { setPicking(Picking { PickingKind::grant, path }); }
    // What the open panel gave (nothing happens without a URL); the panel is closed either way.
    void didPick(std::vector<std::filesystem::path> urls);
    void cancelPicking() { setPicking(std::nullopt); }
    // "Done": stops every search and closes.
    void done();

    const std::string& name() const { return m_request.name; }
    std::string title() const { return "Locate “" + m_request.name + "”"; }
    const std::vector<SearchMatch>& matches() const { return m_state->matches; }
    const std::vector<std::string>& outside() const { return m_state->outside; }
    const std::optional<std::string>& searching() const { return m_state->searching; }
    const std::optional<SearchProgress>& progress() const { return m_state->progress; }
    // The name the progress row shows: the folder being read, else what is searched.
    std::string progressName() const;
    bool searched() const { return m_state->searched; }
    bool showsNoMatch() const;
    const std::optional<Picking>& picking() const { return m_state->picking; }
    // Why the last relink was refused; none once a relink went through or none was refused.
    const std::optional<std::string>& refusal() const { return m_state->refusal; }
    const std::optional<MissingFolder>& folder() const { return m_state->folder; }
    const std::optional<std::filesystem::path>& pickedFolder() const { return m_state->pickedFolder; }
    // "Its folder, ~/Notes, is gone too." when the lookup found the folder gone.
    std::optional<std::string> folderGoneText(std::string_view home) const;
    // Where the open panel starts.
    std::optional<std::filesystem::path> pickerDirectory() const;
    std::int64_t run() const { return m_state->run; }

private:
    struct State {
        std::vector<SearchMatch> matches;
        std::vector<std::string> outside;
        std::optional<std::string> searching;
        std::optional<SearchProgress> progress;
        std::int64_t run = 0;
        bool searched = false;
        bool finished = false;
        std::optional<Picking> picking;
        std::optional<std::filesystem::path> pickedFolder;
        std::optional<MissingFolder> folder;
        std::optional<std::string> refusal;
        std::function<void()> onChange;
        void changed() const
        {
            if (onChange)
                onChange();
        }
        void append(std::vector<SearchMatch> found);
    };

    void setPicking(std::optional<Picking> picking);
    // Relinks, then closes; a refusal is kept for the sheet to show instead.
    void relinkAndClose(const std::filesystem::path& file);
    void stopFolderSearch();
    static Task<void> pollProgress(std::weak_ptr<State> state, std::shared_ptr<SearchProgressReport> report,
        std::int64_t generation, Clock& clock);

    AppModel& m_model;
    LibraryEdits& m_edits;
    LocateRequest m_request;
    std::function<void()> m_close;
    FindByName m_findByName;
    // Shared with the running tasks, which hold it weakly: a result that arrives after the
    // sheet is gone finds nothing to write into.
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::optional<std::stop_source> m_task;
    std::optional<std::stop_source> m_poller;
    std::optional<std::stop_source> m_computerSearch;
    std::optional<std::stop_source> m_folderLookup;
};

}
