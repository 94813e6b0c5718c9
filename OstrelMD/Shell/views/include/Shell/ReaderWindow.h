#pragma once

#include <Shell/CloseGuard.h>
#include <Shell/CommandBinder.h>
#include <Shell/ReaderWindowController.h>
#include <Shell/ReaderWindowModel.h>
#include <Shell/ShellContext.h>
#include <Shell/SplashOverlayView.h>
#include <Shell/WindowRegistry.h>
#include <Shell/WindowRestoration.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrel {

class CloseQuestionView;
class EditorSession;
class LaunchPanelPresenter;
class MenuBarRelease;
class ReaderWindowContent;

// A window of the "reader" scene: the menu bar, the window's commands fed by its published
// values, the splash over the first window of the run, and, given the reader services, the
// library sidebar beside the detail column (the scope's document list or the document pane)
// with Back and Forward, the default-application banner, the outline inspector and the
// window's sheets.
class ReaderWindow final : public SceneWindow {
public:
    // `restored` brings back a window of the last run with its selection and values.
    ReaderWindow(const ShellContext& context, std::optional<Uuid> documentID,
        std::optional<WindowRestoration::Record> restored = std::nullopt);
    ~ReaderWindow() override;
    ReaderWindow(const ReaderWindow&) = delete;
    ReaderWindow& operator=(const ReaderWindow&) = delete;

    void present() override;
    void stayOpen() override;
    // Files and URLs handed over from outside (the application's open).
    void openFromOutside(const std::vector<std::string>& uris);
    // Files and URLs dropped or picked in this window; whether anything was taken.
    bool open(const std::vector<std::string>& uris);
    // One URL opened from outside: the launch panels step aside, then it opens here.
    void handleOpenURL(const std::string& uri);

    // Null once the window was destroyed (its object goes on the next turn of the main loop).
    GtkWindow* window() const { return m_window; }
    ReaderWindowModel& model();
    // Null for a window made without the reader services.
    ReaderWindowController* controller() { return m_controller.get(); }
    ReaderWindowContent* content() { return m_content.get(); }
    // The editor sessions that closing this window ends; none without the reader services.
    std::vector<std::shared_ptr<EditorSession>> editorSessions();
    std::vector<CloseGuard::HeldKeys> heldTyping();
    // A key typed into a question about closing as it went after its answer: it goes on to the
    // document's editor (after Cancel, at its caret) or the typing held for the next document.
    void keyTypedAsQuestionWent(GdkEvent* keyPress);
    // The same for a question shown over `shownOver` that is none of the window's own (quitting):
    // the key goes to the reader window among `windows` that is `shownOver`, if any.
    static void keyTypedAsQuestionWent(std::span<SceneWindow* const> windows, GtkWindow* shownOver, GdkEvent* keyPress);

private:
    GtkWidget* buildFrame();
    void showReceived(const std::vector<std::string>& uris);
    void updateTitle();
    void applyDecorationLayout();
    static gboolean largerText(GtkWidget*, GVariant*, gpointer controller);

    const ShellContext& m_context;
    std::unique_ptr<ReaderWindowController> m_controller;
    std::unique_ptr<ReaderWindowModel> m_plainModel;
    // Owned by the toolkit's list of windows, so that destroying it runs its "destroy".
    GtkWindow* m_window = nullptr;
    GObjectPtr<GtkWidget> m_status;
    GtkWidget* m_header = nullptr;
    GtkWidget* m_menuBar = nullptr;
    std::unique_ptr<ReaderWindowContent> m_content;
    // Asks before closing drops edits; goes before the content whose sessions it reads.
    std::unique_ptr<CloseGuard> m_closeGuard;
    std::unique_ptr<CloseQuestionView> m_closeQuestion;
    std::unique_ptr<SplashOverlayView> m_splash;
    std::unique_ptr<LaunchPanelPresenter> m_launchPanels;
    std::unique_ptr<CommandBinder> m_commands;
    std::unique_ptr<MenuBarRelease> m_menuBarRelease;
    WindowRegistry::Registration m_registration;
    SignalConnection m_activeChanged;
    SignalConnection m_mapped;
    SignalConnection m_closeRequest;
    SignalConnection m_destroyed;
    SignalConnection m_widthChanged;
    SignalConnection m_decorationChanged;
    bool m_compactHeader = false;
    Subscription m_selectionChanges;
    Subscription m_receivedChanges;
    Subscription m_paneState;
};

}
