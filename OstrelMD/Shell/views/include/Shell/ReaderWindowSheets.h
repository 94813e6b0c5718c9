#pragma once

#include <Shell/ReaderWindowController.h>
#include <Shell/ReaderWindowServices.h>

#include <FileCommands/FileCommandPrompts.h>
#include <FileCommands/FileCommands.h>
#include <FileCommands/WordConversionFlow.h>
#include <HistoryViews/HistoryAccess.h>
#include <HistoryViews/VersionOperations.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>
#include <PlatformKit/UndoManager.h>

#include <adwaita.h>

#include <memory>
#include <vector>

namespace ostrel {

class DocumentDetail;
class ExportSheetView;
class PreviewWindow;
class FileCommandPromptsView;
class FilePickerDialog;
class FileSaveDialog;
class ReaderWindowGitHub;
class VersionHistorySheetModel;
class VersionHistorySheetView;
class WordConversionFlowView;
class WindowRegistry;

// The sheets and panels a reader window hangs over itself: the export sheet, the version history
// and the name prompt for the shown document (raised by the controller's tokens), the file-command
// prompts, the Word conversion, the New File save panel, the open panels and the settings. Main
// thread; lives as long as its window.
class ReaderWindowSheets {
public:
    ReaderWindowSheets(GtkWindow* window, ReaderWindowController& controller, ReaderWindowServices& services,
        DocumentDetail& pane, WindowRegistry& registry, UndoManager& undo);
    ~ReaderWindowSheets();
    ReaderWindowSheets(const ReaderWindowSheets&) = delete;
    ReaderWindowSheets& operator=(const ReaderWindowSheets&) = delete;

    // What is up, for tests and the accessibility tree.
    ExportSheetView* exportSheet() const { return m_export.get(); }
    VersionHistorySheetView* historySheet() const { return m_historyView.get(); }
    FileSaveDialog* newFileDialog() const { return m_newFile.get(); }
    FilePickerDialog* openPanel() const { return m_openPanel.get(); }
    FileCommandPrompts& prompts() { return *m_prompts; }
    UndoManager& undoManager() { return m_undo; }
    // The "Open from GitHub" sheet.
    ReaderWindowGitHub& github() { return *m_github; }

    // The export sheet for a document read elsewhere (the document list's Export).
    void showExport(ExportRequest request);
    // The document list's Quick Look.
    void showPreview(const std::filesystem::path& file);
    PreviewWindow* preview() const { return m_preview.get(); }

private:
    void showExport(const ExportCommand& command);
    void showHistory();
    void showNewFile();
    void showOpenPanel(ImporterMode mode);
    // Destroys a finished panel or sheet in a later turn, not from inside its own signal.
    template<class T>
    void dispose(std::unique_ptr<T>& owned);

    GtkWindow* m_window;
    ReaderWindowController& m_controller;
    ReaderWindowServices& m_services;
    DocumentDetail& m_pane;
    WindowRegistry& m_registry;
    UndoManager& m_undo;
    HistoryAccess m_history;
    VersionOperations m_versions;
    FileCommands m_fileCommands;
    std::unique_ptr<FileCommandPrompts> m_prompts;
    std::unique_ptr<FileCommandPromptsView> m_promptsView;
    WordConversionFlow m_word;
    std::unique_ptr<WordConversionFlowView> m_wordView;
    std::unique_ptr<ExportSheetView> m_export;
    std::unique_ptr<PreviewWindow> m_preview;
    std::unique_ptr<VersionHistorySheetModel> m_historyModel;
    std::unique_ptr<VersionHistorySheetView> m_historyView;
    std::unique_ptr<FileSaveDialog> m_newFile;
    std::unique_ptr<FilePickerDialog> m_openPanel;
    // The GitHub browser.
    std::unique_ptr<ReaderWindowGitHub> m_github;
    std::vector<Subscription> m_subscriptions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
