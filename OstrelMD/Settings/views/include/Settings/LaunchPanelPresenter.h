#pragma once

#include <Settings/LaunchSheet.h>
#include <Settings/SettingsContext.h>

#include <AppModel/StoredAppearance.h>
#include <PlatformKit/Clock.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class ReaderWebView;
class SystemSchemeReaderView;

// Shows a reader window's launch panel over its content: the welcome panel or the release notes
// of the running version, on a dimmed layer that takes every click meant for the window behind.
// While `state` shows no panel the layer is hidden. A button, or Escape (which counts as
// Continue), clears `showing` and then calls `closed`. Main thread only.
class LaunchPanelPresenter {
public:
    struct Actions {
        // The welcome panel's choice, given before the panel closes.
        std::function<void(WelcomeChoice)> choose;
        std::function<void()> closed;
    };

    // `context` and `state` must outlive the presenter.
    LaunchPanelPresenter(const SettingsContext& context, std::string currentVersion, Observable<LaunchSheetsState>& state,
        Actions actions);
    ~LaunchPanelPresenter();
    LaunchPanelPresenter(const LaunchPanelPresenter&) = delete;
    LaunchPanelPresenter& operator=(const LaunchPanelPresenter&) = delete;

    // The layer to put over the window's content (in a GtkOverlay).
    GtkWidget* widget() const { return m_layer.get(); }
    // The panel on screen; null while none is. The release notes' panel is transparent until the
    // reader has drawn them or a bounded wait has passed.
    GtkWidget* panel() const { return m_panel; }
    std::optional<LaunchSheet> presented() const { return m_presented; }

private:
    void update(const LaunchSheetsState& state);
    void present(LaunchSheet sheet);
    void dismissPanel();
    void revealPanel();
    GtkWidget* welcomePanel();
    GtkWidget* whatsNewPanel();
    GtkWidget* button(const char* title, const char* identifier, std::function<void()> run);
    void close(std::optional<WelcomeChoice> choice);
    static gboolean escapePressed(GtkWidget*, GVariant*, gpointer presenter);

    const SettingsContext& m_context;
    std::string m_currentVersion;
    Observable<LaunchSheetsState>& m_state;
    Actions m_actions;
    StoredAppearance m_appearance;
    GObjectPtr<GtkWidget> m_layer;
    GtkWidget* m_panel = nullptr;
    std::optional<LaunchSheet> m_presented;
    std::unique_ptr<ReaderWebView> m_reader;
    std::unique_ptr<SystemSchemeReaderView> m_readerView;
    std::vector<SignalConnection> m_signals;
    Subscription m_appearanceChanges;
    Timer m_notesWait;
    Subscription m_stateChanges;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
