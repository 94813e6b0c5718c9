#pragma once

#include <Shell/Scene.h>

#include <PlatformKit/Uuid.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel {

// A window as the registry sees it: something it can bring to the front.
class SceneWindow {
public:
    virtual ~SceneWindow() = default;
    virtual void present() = 0;
    // Something is to be shown here: a close under way is called off and the window stays.
    virtual void stayOpen() { }
};

// Which windows are open, by scene and value, and the one way to open a window: single windows
// exist once, a window showing a pointer exists once per pointer, and an empty reader window is
// made on every request. Windows register themselves when made and leave when destroyed.
// Main thread only.
class WindowRegistry {
public:
    // Makes a window of a scene for a value. The window registers itself with add(); a factory
    // that makes nothing leaves the request unanswered.
    using Factory = std::function<void(std::optional<Uuid> value)>;

    // A window's place in the registry. Move-only; destroying it removes the window. Safe to
    // outlive the registry.
    class [[nodiscard]] Registration {
    public:
        Registration() = default;
        Registration(Registration&&) noexcept = default;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();

        // The window now shows another value (a reader window's selection changed).
        void setValue(std::optional<Uuid> value);
        // The window became the active one.
        void activated();
        void reset();

    private:
        friend class WindowRegistry;
        struct State;
        Registration(std::weak_ptr<State> state, std::uint64_t id);
        std::weak_ptr<State> m_state;
        std::uint64_t m_id = 0;
    };

    WindowRegistry();
    ~WindowRegistry();
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    void setFactory(Scene scene, Factory factory);

    Registration add(Scene scene, std::optional<Uuid> value, SceneWindow& window);

    // Brings the window for `scene` and `value` to the front, or makes it; one found is kept open
    // if it was closing. A value for a single window is ignored; a pointer scene without a value
    // opens nothing. Returns the window, or null when none could be made.
    SceneWindow* open(Scene scene, std::optional<Uuid> value = std::nullopt);

    // The window that takes files and URLs from outside: the reader window that was active
    // last, or a new empty reader window when none is open. Null when none could be made.
    SceneWindow* outsideEventTarget();

    // The window of `scene` showing `value` (for a single scene, its one window), or null.
    SceneWindow* find(Scene scene, std::optional<Uuid> value = std::nullopt) const;
    std::vector<SceneWindow*> windows(Scene scene) const;
    std::size_t count(Scene scene) const { return windows(scene).size(); }
    std::size_t totalCount() const;

private:
    SceneWindow* make(Scene scene, std::optional<Uuid> value);

    std::shared_ptr<Registration::State> m_state;
};

}
