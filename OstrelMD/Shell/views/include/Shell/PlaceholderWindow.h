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
    GtkWindow* window() const { return m_window.get(); }

private:
    const ShellContext& m_context;
    GObjectPtr<GtkWindow> m_window;
    bool m_windowDestroyed = false;
    WindowRegistry::Registration m_registration;
    SignalConnection m_destroyed;
};

}
