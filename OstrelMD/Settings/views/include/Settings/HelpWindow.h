#pragma once

#include <Settings/HelpTopic.h>
#include <RenderKit/ReaderView.h>
#include <Settings/SettingsContext.h>

#include <AppModel/StoredAppearance.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class ReaderWebView;
class SystemSchemeReaderView;

// The help window: a searchable sidebar of the topics beside the selected page, drawn by the
// reader. The selection is the stored "help.topic"; links between pages select other topics,
// web and mail links go to the desktop. Main thread only.
class HelpWindow {
public:
    // `context` must outlive the window; `destroyed` runs when the user closes it.
    HelpWindow(const SettingsContext& context, std::function<void()> destroyed);
    ~HelpWindow();
    HelpWindow(const HelpWindow&) = delete;
    HelpWindow& operator=(const HelpWindow&) = delete;

    GtkWindow* window() const { return m_window ? m_window->get() : nullptr; }
    void present();

    // The stored topic id.
    std::string selectedID() const;
    // The topic shown; empty while the placeholder is.
    std::optional<HelpTopic> shownTopic() const { return m_shown; }
    void setQuery(std::string_view query);
    // An activated link of the page.
    void openLink(const std::string& url);
    // The reader of the page, for tests.
    ReaderController& readerController();
    bool showsPlaceholder() const;
    // The topic ids listed in the sidebar, in order.
    const std::vector<std::string>& listedIDs() const { return m_rowIDs; }
    // Hands external links to the desktop; tests replace it.
    std::function<void(const std::string&)> openExternal;

private:
    void rebuildList();
    // Brings the selected row into the sidebar's view once the list is laid out.
    void scrollToSelected();
    void selectionChanged();
    void showStoredTopic();
    void showPage(const HelpTopic& topic);
    ReaderView::Inputs pageInputs(const HelpTopic& topic);

    const SettingsContext& m_context;
    StoredAppearance m_appearance;
    // The topic list outlives its window: the window lets go of its children before it reports
    // its end, and the list's header function and tick are taken off after that.
    GObjectPtr<GtkWidget> m_listHold;
    GtkWidget* m_list = nullptr;
    GtkWidget* m_search = nullptr;
    GtkWidget* m_detail = nullptr;
    GtkWidget* m_placeholder = nullptr;
    GtkWidget* m_pageTitle = nullptr;
    std::vector<std::string> m_rowIDs;
    // The group each row heads, if any, by row index.
    std::vector<std::optional<HelpGroup>> m_rowHeaders;
    GtkWidget* m_scroller = nullptr;
    guint m_scrollTick = 0;
    int m_scrollFrames = 0;
    bool m_rebuilding = false;
    std::optional<HelpTopic> m_shown;
    std::unique_ptr<ReaderWebView> m_reader;
    std::unique_ptr<SystemSchemeReaderView> m_readerView;
    std::vector<SignalConnection> m_signals;
    Subscription m_topicChanges;
    Subscription m_appearanceChanges;
    std::unique_ptr<OwnedWindow> m_window;
};

}
