#pragma once

#include <Shell/CommandBinder.h>
#include <Shell/ReaderWindowModel.h>
#include <Shell/ShellContext.h>
#include <Shell/SplashOverlayView.h>
#include <Shell/WindowRegistry.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// A window of the "reader" scene: the menu bar, the window's commands fed by its published
// values, the splash over the first window of the run, and the window's content.
// FIXME: the library sidebar and the document column arrive with their subsystems; until then the
// content says what the window shows.
class ReaderWindow final : public SceneWindow {
public:
    ReaderWindow(const ShellContext& context, std::optional<Uuid> documentID);
    ~ReaderWindow() override;
    ReaderWindow(const ReaderWindow&) = delete;
    ReaderWindow& operator=(const ReaderWindow&) = delete;

    void present() override;
    // Files and URLs handed over from outside.
    void openFromOutside(const std::vector<std::string>& uris);

    // Null once the window was destroyed (its object goes on the next turn of the main loop).
    GtkWindow* window() const { return m_window; }
    ReaderWindowModel& model() { return m_model; }

private:
    GtkWidget* buildContent();
    void showReceived(const std::vector<std::string>& uris);

    const ShellContext& m_context;
    ReaderWindowModel m_model;
    // Owned by the toolkit's list of windows, so that destroying it runs its "destroy".
    GtkWindow* m_window = nullptr;
    GObjectPtr<GtkWidget> m_status;
    std::unique_ptr<SplashOverlayView> m_splash;
    std::unique_ptr<CommandBinder> m_commands;
    WindowRegistry::Registration m_registration;
    SignalConnection m_activeChanged;
    SignalConnection m_mapped;
    SignalConnection m_destroyed;
    Subscription m_selectionChanges;
    Subscription m_receivedChanges;
};

}
