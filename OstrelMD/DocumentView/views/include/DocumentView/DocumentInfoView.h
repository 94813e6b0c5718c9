#pragma once

#include <DocumentView/DocumentInfoModel.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace ostrel {

// The document info popover's content: words, characters, paragraphs and reading time, the file's
// dates, and the version history's button with its count. The model must outlive the view; the
// host opens and closes the model with the popover.
class DocumentInfoView {
public:
    struct Actions {
        // None: no "Version History" button.
        std::function<void()> openHistory;
        // None: no "Name Current Version…" button.
        std::function<void()> nameVersion;
    };

    DocumentInfoView(DocumentInfoModel& model, Actions actions);
    DocumentInfoView(const DocumentInfoView&) = delete;
    DocumentInfoView& operator=(const DocumentInfoView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_root.get()); }
    // The document's labels row (made by the labels' views), placed below the dates.
    void setLabelsRow(GtkWidget* row);
    // The value shown under or beside `title` ("Words", "Created", ...), or empty.
    std::string value(const std::string& title) const;
    std::string versionCount() const;
    GtkButton* historyButton() const { return m_history; }
    GtkButton* nameVersionButton() const { return m_nameVersion; }
    // The note shown instead of dates for a GitHub document, or empty.
    std::string datesNote() const;

private:
    struct Tile {
        std::string title;
        GtkLabel* value = nullptr;
    };

    GtkWidget* tile(const std::string& title, bool dateTile);
    void show();

    DocumentInfoModel& m_model;
    Actions m_actions;
    GObjectPtr<GtkBox> m_root;
    std::vector<Tile> m_tiles;
    GtkLabel* m_note = nullptr;
    GtkWidget* m_datesEnd = nullptr;
    GtkWidget* m_labelsRow = nullptr;
    GtkLabel* m_count = nullptr;
    GtkButton* m_history = nullptr;
    GtkButton* m_nameVersion = nullptr;
    Subscription m_stats;
    Subscription m_dates;
    Subscription m_versions;
    std::vector<SignalConnection> m_clicks;
};

}
