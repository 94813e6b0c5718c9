#pragma once

#include <DocumentView/DocumentDetail.h>
#include <DocumentView/DocumentInfoButton.h>
#include <DocumentView/EmbeddedView.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel {

class HistoryRecorder;
class WorkerPool;

// The toolbar's document info for the pane's loaded document: its "Info" button and popover,
// made afresh when another document loads, open exactly while the pane's infoShown is, fed the
// pane's text and revision (the editor's word count while editing, else the shown text's length)
// and holding the document's labels row. Main thread; the pane and the environment outlive it.
class PaneInfoButton {
public:
    struct Environment {
        // May be null: no version count.
        HistoryRecorder* history = nullptr;
        WorkerPool* pool = nullptr;
        // The labels row of a document; none leaves it out.
        std::function<EmbeddedView(const Uuid& pointer)> labelsRow;
    };

    PaneInfoButton(DocumentDetail& pane, Environment environment);
    ~PaneInfoButton();
    PaneInfoButton(const PaneInfoButton&) = delete;
    PaneInfoButton& operator=(const PaneInfoButton&) = delete;

    GtkWidget* widget() const { return m_root.get(); }
    // The button of the loaded document; null before one loads.
    DocumentInfoButton* button() const { return m_button.get(); }

private:
    struct Key {
        std::optional<Uuid> pointer;
        std::filesystem::path url;
        bool remote = false;
        friend bool operator==(const Key&, const Key&) = default;
    };

    void documentChanged();
    void editorChanged();
    void showRevision();
    void followShown();
    bool editing() const;
    // The text counted, made on the worker that counts it.
    std::function<std::string()> text() const;

    DocumentDetail& m_pane;
    Environment m_env;
    GObjectPtr<GtkWidget> m_root;
    std::optional<Key> m_key;
    EmbeddedView m_labels;
    std::unique_ptr<DocumentInfoButton> m_button;
    Subscription m_wordCount;
    std::vector<Subscription> m_subscriptions;
};

}
