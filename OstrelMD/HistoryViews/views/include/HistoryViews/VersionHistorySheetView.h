#pragma once

#include <HistoryViews/VersionHistorySheetModel.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

#include <functional>
#include <string>
#include <memory>
#include <utility>
#include <vector>

namespace ostrel {

class FileSaveDialog;

// The version history sheet: a modal window over `parent` with the versions grouped by day, the
// preview column of the selected version and the action bar. Binds a VersionHistorySheetModel,
// which it opens. `onDone` runs when the sheet is dismissed. Main thread only.
class VersionHistorySheetView {
public:
    // Makes the reader page and its widget; by default a reader web view.
    using PageMaker = std::function<std::pair<std::unique_ptr<VersionPreviewPage>, GtkWidget*>()>;

    VersionHistorySheetView(GtkWindow* parent, VersionHistorySheetModel& model, std::function<void()> onDone,
        PageMaker makePage = {});
    ~VersionHistorySheetView();
    VersionHistorySheetView(const VersionHistorySheetView&) = delete;
    VersionHistorySheetView& operator=(const VersionHistorySheetView&) = delete;

    GtkWindow* window() const { return m_window.get(); }
    // For tests and the accessibility tree: the parts a person uses.
    GtkListBox* list() const { return m_list; }
    GtkButton* restoreButton() const { return m_restore; }
    GtkMenuButton* moreButton() const { return m_more; }
    GtkCheckButton* showChangesSwitch() const { return m_showChanges; }
    GtkLabel* titleLabel() const { return m_title; }
    GtkLabel* detailLabel() const { return m_detail; }
    GtkLabel* noteLabel() const { return m_note; }
    GtkWidget* toolbarDoneButton() const { return m_toolbarDone; }
    // "unavailable", "empty" or "versions".
    std::string visibleContent() const;
    AdwMessageDialog* nameDialog() const { return m_nameDialog.get(); }
    AdwMessageDialog* messageDialog() const { return m_messageDialog.get(); }
    // Acts as the Done button.
    void dismiss();

private:
    void build();
    GtkWidget* buildPreviewColumn();
    GtkWidget* buildActionBar();
    void addActions();
    void update();
    void rebuildList();
    void updateDetail();
    void showNamePrompt();
    void showMessage();
    void showExporter();

    VersionHistorySheetModel& m_model;
    std::function<void()> m_onDone;
    PageMaker m_makePage;
    GObjectPtr<GtkWindow> m_window;
    AdwWindowTitle* m_windowTitle = nullptr;
    GtkWidget* m_toolbarDone = nullptr;
    GtkStack* m_content = nullptr;
    GtkStack* m_preview = nullptr;
    GtkBox* m_pageBox = nullptr;
    GtkListBox* m_list = nullptr;
    GtkWidget* m_actionBar = nullptr;
    GtkButton* m_restore = nullptr;
    GtkMenuButton* m_more = nullptr;
    GtkCheckButton* m_showChanges = nullptr;
    GtkLabel* m_title = nullptr;
    GtkLabel* m_detail = nullptr;
    GtkLabel* m_note = nullptr;
    std::vector<FileVersion> m_listed;
    std::vector<Uuid> m_rowIDs;
    // The day heading above each row, empty where the row continues a day.
    std::vector<std::string> m_headings;
    bool m_updatingList = false;
    GObjectPtr<AdwMessageDialog> m_nameDialog;
    GtkEditable* m_nameField = nullptr;
    GObjectPtr<AdwMessageDialog> m_messageDialog;
    std::unique_ptr<FileSaveDialog> m_exporter;
    std::vector<SignalConnection> m_connections;
    SignalConnection m_nameResponse;
    SignalConnection m_messageResponse;
    Subscription m_changes;
};

}
