#pragma once

#include <DocumentView/BannerBar.h>
#include <DocumentView/DocumentDetail.h>
#include <DocumentView/EmbeddedView.h>
#include <DocumentView/LoadedPaneView.h>
#include <DocumentView/PaneSheets.h>
#include <DocumentView/RichPromptDialog.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

// The document pane as the reader window embeds it: the banner over a stack with one page per
// load state, and the Save / Don't Save / Cancel alert while the pane asks about unsaved edits.
// The loaded page shows the document itself (LoadedPaneView): the reader of the window's session
// when it is a WebDocumentReader, else the reader widget the window gives setLoadedContent().
// Main thread; lives as long as its window.
class DocumentPaneView {
public:
    struct Actions {
        std::function<void()> openFile;
        std::function<void()> addFolder;
        // The window's sheets for the pane's export, version history and new-project requests.
        PaneSheets::Hooks sheets;
        // The missing file's folder row for a pointer; the row calls `choose` with the folder to
        // relink from. None leaves the row out.
        std::function<EmbeddedView(const Uuid& pointer, std::function<void(const std::filesystem::path&)> choose)> missingFolderRow;
        // Tells `changed` whenever the background search's finds change, while the subscription lives.
        std::function<Subscription(std::function<void()> changed)> observeSuggestions;
    };

    DocumentPaneView(GtkWindow* parent, DocumentDetail& pane, Actions actions);
    ~DocumentPaneView();
    DocumentPaneView(const DocumentPaneView&) = delete;
    DocumentPaneView& operator=(const DocumentPaneView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_root.get()); }
    LoadedPaneView& loaded() { return *m_loadedView; }
    PaneSheets& sheets() { return *m_sheets; }

    // For the window and tests: the page shown ("loaded", "empty", "missing", ...).
    std::string visiblePage() const;
    BannerBar& banner() { return *m_banner; }
    AdwMessageDialog* closeDialog() const { return m_closeDialog.get(); }
    // The rich-text editor's link and image prompt.
    RichPromptDialog& richPromptDialog() { return *m_richPromptDialog; }
    // The button of the shown state page with this label; null when there is none.
    GtkButton* button(const std::string& label) const;
    // The text of the shown state page's message.
    std::string message() const;

private:
    GtkWidget* messagePage(const char* name, const char* iconName);
    void showState(const LoadState& state);
    void rebuildMissing();
    void appendFolderRow(GtkBox* page);
    void showClosePrompt(const std::optional<DocumentDetail::ClosePrompt>& prompt);
    GtkButton* addButton(GtkBox* box, const std::string& label, std::function<void()> run);

    GtkWindow* m_parent;
    DocumentDetail& m_pane;
    Actions m_actions;
    GObjectPtr<GtkBox> m_root;
    std::unique_ptr<BannerBar> m_banner;
    GtkStack* m_stack = nullptr;
    GtkBox* m_loaded = nullptr;
    std::unique_ptr<LoadedPaneView> m_loadedView;
    std::unique_ptr<PaneSheets> m_sheets;
    std::map<std::string, GtkLabel*> m_messages;
    std::map<std::string, GtkBox*> m_pages;
    std::map<std::string, std::vector<GtkButton*>> m_buttons;
    std::vector<SignalConnection> m_clicks;
    std::map<std::string, std::vector<SignalConnection>> m_pageClicks;
    // The missing page's folder row, kept while the same pointer stays missing: its lookup of the
    // folder is not run again when a suggestion arrives.
    EmbeddedView m_folderRow;
    std::optional<Uuid> m_folderRowPointer;
    // What the missing page offers now.
    std::optional<SearchMatch> m_shownSuggestion;
    Subscription m_suggestions;
    GObjectPtr<AdwMessageDialog> m_closeDialog;
    SignalConnection m_closeResponse;
    Subscription m_state;
    Subscription m_prompt;
    std::unique_ptr<RichPromptModel> m_richPrompt;
    std::unique_ptr<RichPromptDialog> m_richPromptDialog;
    Subscription m_richRequests;
    Subscription m_richAnswers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
