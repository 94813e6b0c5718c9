#pragma once

#include <DocumentView/DocumentInfoModel.h>
#include <DocumentView/DocumentInfoView.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel {

// The toolbar's "Info" button with the document info popover under it. The numbers are worked out
// each time the popover opens and again when the revision changes while it is open.
class DocumentInfoButton {
public:
    // `history` (may be null) and `pool` must outlive the button.
    DocumentInfoButton(DocumentInfoModel::Inputs inputs, HistoryRecorder* history, WorkerPool& pool,
        DocumentInfoView::Actions actions);
    ~DocumentInfoButton();
    DocumentInfoButton(const DocumentInfoButton&) = delete;
    DocumentInfoButton& operator=(const DocumentInfoButton&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_button.get()); }
    // The pane's revision: the editor's word count while editing, else the shown text's length.
    void setRevision(std::int64_t revision) { m_model.setRevision(revision); }
    void setShown(bool shown);
    bool isShown() const;
    // Told each time the popover opens or closes, by the user or by setShown().
    void setShownChanged(std::function<void(bool shown)> changed);
    DocumentInfoModel& model() { return m_model; }
    DocumentInfoView& view() { return *m_view; }

private:
    DocumentInfoModel m_model;
    GObjectPtr<GtkMenuButton> m_button;
    std::unique_ptr<DocumentInfoView> m_view;
    std::function<void(bool)> m_shownChanged;
    std::vector<SignalConnection> m_signals;
};

}
