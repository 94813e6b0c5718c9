#pragma once

#include <FileCommands/ExportFormat.h>
#include <FileCommands/WordExport.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/WorkerPool.h>
#include <RenderKit/ExportFolder.h>
#include <RenderKit/ExportRendering.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace ostrel {

// The export sheet of one request: pick a format, export into a private temporary folder,
// offer the file for saving, close. Every folder it makes is removed when the file is saved,
// the save is cancelled or fails, the export fails, the sheet is cancelled or it closes. Main
// thread only.
class ExportSheetModel {
public:
    struct Phase {
        // ready: the file is made and waits for the save panel's answer. saved: it was written
        // where the panel chose. unsaved: the panel was cancelled, nothing was written.
        enum class Kind { choosing, exporting, ready, saved, unsaved, failed };
        Kind kind = Kind::choosing;
        std::filesystem::path file; // ready: the file in the temporary folder; saved: where it went
        std::string message; // failed

        static Phase choosing() { return {}; }
        static Phase exporting() { return { Kind::exporting, {}, {} }; }
        static Phase ready(std::filesystem::path file) { return { Kind::ready, std::move(file), {} }; }
        static Phase saved(std::filesystem::path destination) { return { Kind::saved, std::move(destination), {} }; }
        static Phase unsaved() { return { Kind::unsaved, {}, {} }; }
        static Phase failed(std::string message) { return { Kind::failed, {}, std::move(message) }; }
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    // What the sheet needs from the application.
    struct Environment {
        using LocalImageAccess = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;
        // Makes the renderer for one export.
        std::function<std::unique_ptr<ExportRendering>(LocalImageAccess, bool remoteImagesAllowed)> makeRenderer;
        // The granted folder that covers a file; none when no grant does.
        std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> grantURL;
        // An image of a GitHub document, by its source as written.
        std::function<Task<std::optional<AssetData>>(std::string source, RepoFile remote)> remoteDocumentImage;
        // The "files.loadRemoteImages" setting.
        std::function<bool()> loadRemoteImages = [] { return true; };
        WorkerPool* pool = nullptr; // the shared pool when empty
    };

    static constexpr Duration renderTimeout = std::chrono::seconds(30);
    static constexpr const char* timedOutMessage = "The document took too long to render.";

    ExportSheetModel(ExportRequest request, Environment environment);
    ~ExportSheetModel();
    ExportSheetModel(const ExportSheetModel&) = delete;
    ExportSheetModel& operator=(const ExportSheetModel&) = delete;

    const ExportRequest& request() const { return m_request; }

    Observable<ExportFormat> format { ExportFormat::pdf };
    Observable<Phase> phase;
    // While exporting: how many of the document's diagrams are drawn; none before the first
    // count, and for documents without diagrams.
    Observable<std::optional<ExportProgress>> progress;
    // While true the save dialog is shown.
    Observable<bool> saving { false };
    // Asked to close the sheet (Cancel, or the file saved).
    std::function<void()> onDismiss;

    // The sheet came on screen: the request's format is selected.
    void appear();
    void selectFormat(ExportFormat chosen);
    // The Export button.
    void startExport();
    // The Cancel button: cancels a running export and closes.
    void cancel();
    // The save dialog chose `destination`: copies the file there and closes. A failure is the
    // failed phase, with the error's text, which is also given back.
    std::optional<std::string> saveTo(const std::filesystem::path& destination);
    // The save dialog closed without a destination: nothing was exported.
    void saveCancelled();
    // The sheet went away by any route: removes every temporary folder.
    void close();

    // Writes the export of the request in that format into a new folder and gives the file.
    Task<std::filesystem::path> makeFile(ExportFormat chosen);
    // The bytes of a Markdown export: the given bytes of a GitHub document, else the file on
    // disk read inside its scope. Throws the read errors.
    static std::string sourceBytes(const FileLocation& location, const std::optional<std::string>& bytes);

    std::string sheetTitle() const;
    // The status line's text for the current phase; empty while choosing.
    std::string statusText() const;
    // "12 of 300 diagrams drawn" while exporting with a count; empty otherwise.
    std::string progressText() const;
    // The drawn share, 0...1, while there is a count.
    std::optional<double> progressFraction() const;
    bool exportEnabled() const { return phase.get().kind != Phase::Kind::exporting; }
    bool pickerEnabled() const { return exportEnabled(); }
    // The name the save dialog proposes: the file of the ready phase.
    std::optional<std::string> proposedFileName() const;
    const std::optional<ExportFolder>& folder() const { return m_folder; }

private:
    Task<std::string> renderedBytes(ExportRendering& renderer, ExportFormat chosen, const std::string& baseName);
    void finish(Outcome<std::filesystem::path> outcome);
    void removeFolder();

    ExportRequest m_request;
    Environment m_environment;
    std::optional<ExportFolder> m_folder;
    std::stop_source m_work;
    bool m_working = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The file handed to the save dialog. Writing without a file fails with noSuchFile.
struct ExportedFile {
    std::optional<std::filesystem::path> url;
    // Copies the file to `destination`, replacing what is there. Throws FileError.
    void write(const std::filesystem::path& destination) const;
};

}
