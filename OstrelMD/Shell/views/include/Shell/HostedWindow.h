#pragma once

#include <Shell/Scene.h>
#include <Shell/ShellContext.h>
#include <Shell/WindowRegistry.h>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

// A window of a scene whose content another subsystem builds (the settings, help, About,
// acknowledgements): registered as the scene's window, and let go when the user closes it.
// `Content` owns its toolkit window and offers `window()` and `present()`; its constructor
// takes the callback to run when the toolkit window is destroyed.
template<typename Content>
class HostedWindow final : public SceneWindow {
public:
    using Make = std::function<std::unique_ptr<Content>(std::function<void()> destroyed)>;

    HostedWindow(const ShellContext& context, Scene scene, const Make& make)
        : m_context(context)
    {
        m_content = make([this] {
            m_registration.reset();
            if (m_context.windowDestroyed)
                m_context.windowDestroyed(this);
        });
        m_registration = context.registry.add(scene, std::nullopt, *this);
    }

    void present() override { m_content->present(); }
    Content& content() { return *m_content; }

private:
    const ShellContext& m_context;
    std::unique_ptr<Content> m_content;
    WindowRegistry::Registration m_registration;
};

}
