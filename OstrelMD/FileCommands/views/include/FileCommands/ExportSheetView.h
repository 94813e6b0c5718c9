#pragma once

#include <AppModel/AttachedSheet.h>
#include <FileCommands/ExportSheetModel.h>
#include <FileCommands/FileSaveDialog.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ostrel {

// The export sheet over a window: the format list, the status line, Cancel and Export, and the
// save panel once a file is ready. Owns its model; `closed` runs once when the sheet is done
// (cancelled, saved, or closed by the user), after the model has removed its files.
class ExportSheetView {
public:
    ExportSheetView(GtkWindow* parent, std::unique_ptr<ExportSheetModel> model, std::function<void()> closed);
    ~ExportSheetView();
    ExportSheetView(const ExportSheetView&) = delete;
    ExportSheetView& operator=(const ExportSheetView&) = delete;

    // The web-view renderer for the model's exports.
    static std::unique_ptr<ExportRendering> makeRenderer(ExportSheetModel::Environment::LocalImageAccess access,
        bool remoteImagesAllowed);

    ExportSheetModel& model() { return *m_model; }
    GtkWindow* window() const { return m_sheet ? m_sheet->window() : nullptr; }
    GtkCheckButton* formatButton(ExportFormat format) const { return m_formatButtons.at(format); }
    GtkButton* exportButton() const { return m_exportButton; }
    GtkButton* cancelButton() const { return m_cancelButton; }
    GtkLabel* statusLabel() const { return m_statusLabel; }
    GtkWidget* warningIcon() const { return m_warning; }
    FileSaveDialog* saveDialog() const { return m_saveDialog.get(); }

private:
    GtkWidget* buildContent();
    void showPhase();
    void showSaveDialog();
    void finish();

    GtkWindow* m_parent;
    std::unique_ptr<ExportSheetModel> m_model;
    std::function<void()> m_closed;
    std::unique_ptr<AttachedSheet> m_sheet;
    std::unique_ptr<FileSaveDialog> m_saveDialog;
    std::map<ExportFormat, GtkCheckButton*> m_formatButtons;
    GtkButton* m_exportButton = nullptr;
    GtkButton* m_cancelButton = nullptr;
    GtkLabel* m_statusLabel = nullptr;
    GtkWidget* m_spinner = nullptr;
    GtkWidget* m_warning = nullptr;
    GtkProgressBar* m_progressBar = nullptr;
    GtkLabel* m_progressLabel = nullptr;
    std::vector<SignalConnection> m_connections;
    Subscription m_phase;
    Subscription m_format;
    Subscription m_saving;
    Subscription m_progress;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
