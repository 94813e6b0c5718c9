#pragma once

#include <Shell/Scene.h>
#include <Shell/ShellContext.h>
#include <Shell/WindowRegistry.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <gtk/gtk.h>

#include <optional>

namespace ostrel {

// A window of a scene whose content arrives with its own subsystem (about, help, support, the
// settings, the Zivodav Eror, ...): registered, titled and sized as its scene says, and empty.
class PlaceholderWindow final : public SceneWindow {
public:
    PlaceholderWindow(const ShellContext& context, Scene scene, std::optional<Uuid> value);
    ~PlaceholderWindow() override;
    PlaceholderWindow(const PlaceholderWindow&) = delete;
    PlaceholderWindow& operator=(const PlaceholderWindow&) = delete;

    void present() override;
    // Null once the window was destroyed (its object goes on the next turn of the main loop).
    GtkWindow* window() const { return m_window; }

private:
    const ShellContext& m_context;
    // Owned by the toolkit's list of windows, so that destroying it runs its "destroy".
    GtkWindow* m_window = nullptr;
    WindowRegistry::Registration m_registration;
    SignalConnection m_destroyed;
};

}
