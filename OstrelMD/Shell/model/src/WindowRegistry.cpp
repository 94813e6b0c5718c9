/*
 * Tracks open windows by scene and value, so that a request can bring back a window instead of
 * making a second one. add() stores an entry and returns a Registration that erases it on reset or
 * destruction; open() and outsideEventTarget() search the entries and fall back to make(), which
 * runs the scene's factory. Registrations hold the state weakly, so one may outlive the registry.
 * Entries hold plain window pointers, so a registration must be gone before its window is.
 */
#include <Shell/WindowRegistry.h>

#include <algorithm>
#include <map>
#include <utility>

namespace ostrel {

struct WindowRegistry::Registration::State {
    struct Entry {
        Scene scene;
        std::optional<Uuid> value;
        SceneWindow* window;
        // Higher is more recent: registration or activation order.
        std::uint64_t lastActive;
    };
    std::map<std::uint64_t, Entry> entries;
    std::map<Scene, Factory> factories;
    // Counts up and is never reused, so the map's order is the order of registration. A reset
    // Registration has ID 0, which matches no entry.
    std::uint64_t nextID = 1;
    std::uint64_t activationCounter = 0;
};

WindowRegistry::Registration::Registration(std::weak_ptr<State> state, std::uint64_t id)
    : m_state(std::move(state))
    , m_id(id)
{
}

WindowRegistry::Registration& WindowRegistry::Registration::operator=(Registration&& other) noexcept
{
    if (this != &other) {
        // Erases the entry held so far; once the ID is replaced, nothing else would remove it.
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

WindowRegistry::Registration::~Registration()
{
    reset();
}

void WindowRegistry::Registration::reset()
{
    if (auto state = m_state.lock())
        state->entries.erase(m_id);
    m_state.reset();
    m_id = 0;
}

void WindowRegistry::Registration::setValue(std::optional<Uuid> value)
{
    auto state = m_state.lock();
    if (!state)
        return;
    if (auto found = state->entries.find(m_id); found != state->entries.end())
        found->second.value = value;
}

void WindowRegistry::Registration::activated()
{
    auto state = m_state.lock();
    if (!state)
        return;
    // Shares its counter with add(), so a window just registered or just activated ranks above the
    // others.
    if (auto found = state->entries.find(m_id); found != state->entries.end())
        found->second.lastActive = ++state->activationCounter;
}

WindowRegistry::WindowRegistry()
    : m_state(std::make_shared<Registration::State>())
{
}

WindowRegistry::~WindowRegistry() = default;

void WindowRegistry::setFactory(Scene scene, Factory factory)
{
    m_state->factories[scene] = std::move(factory);
}

WindowRegistry::Registration WindowRegistry::add(Scene scene, std::optional<Uuid> value, SceneWindow& window)
{
    if (sceneInfo(scene).value == SceneValue::none)
        value.reset();
    std::uint64_t id = m_state->nextID++;
    m_state->entries.emplace(id, Registration::State::Entry { scene, value, &window, ++m_state->activationCounter });
    return Registration(m_state, id);
}

SceneWindow* WindowRegistry::find(Scene scene, std::optional<Uuid> value) const
{
    bool single = sceneInfo(scene).value == SceneValue::none;
    // The earliest registered match wins. Two absent values compare equal, so asking without a
    // value finds a window that has none.
    for (const auto& [id, entry] : m_state->entries) {
        if (entry.scene == scene && (single || entry.value == value))
            return entry.window;
    }
    return nullptr;
}

std::vector<SceneWindow*> WindowRegistry::windows(Scene scene) const
{
    std::vector<SceneWindow*> result;
    for (const auto& [id, entry] : m_state->entries) {
        if (entry.scene == scene)
            result.push_back(entry.window);
    }
    return result;
}

std::size_t WindowRegistry::totalCount() const
{
    return m_state->entries.size();
}

SceneWindow* WindowRegistry::open(Scene scene, std::optional<Uuid> value)
{
    switch (sceneInfo(scene).value) {
    case SceneValue::none:
        value.reset();
        break;
    case SceneValue::pointer:
        // A scene that needs a value has nothing to open without one.
        if (!value)
            return nullptr;
        break;
    case SceneValue::optionalPointer:
        // Every request for an empty window gets a new one.
        if (!value)
            return make(scene, value);
        break;
    }
    if (auto* existing = find(scene, value)) {
        existing->stayOpen();
        existing->present();
        return existing;
    }
    return make(scene, value);
}

SceneWindow* WindowRegistry::outsideEventTarget()
{
    const Registration::State::Entry* latest = nullptr;
    for (const auto& [id, entry] : m_state->entries) {
        // Counter values are unique, so there are no ties. With windows ranked 1 and 2, activating
        // the first gives it 3 and makes it the target.
        if (sceneInfo(entry.scene).takesOutsideEvents && (!latest || entry.lastActive > latest->lastActive))
            latest = &entry;
    }
    if (latest)
        return latest->window;
    // No such window is open: the first scene in table order that takes outside events is made,
    // without a value.
    for (const auto& info : allScenes()) {
        if (info.takesOutsideEvents)
            return make(info.scene, std::nullopt);
    }
    return nullptr;
}

SceneWindow* WindowRegistry::make(Scene scene, std::optional<Uuid> value)
{
    auto factory = m_state->factories.find(scene);
    if (factory == m_state->factories.end() || !factory->second)
        return nullptr;
    // Whatever the factory registers gets this ID or a higher one. If it is 5, the search below
    // starts at entry 5 and passes over older windows of the same scene.
    std::uint64_t before = m_state->nextID;
    // Copied: the factory may replace itself.
    Factory make = factory->second;
    // The factory has to register its window before it returns; one registered later is not found
    // and the caller gets null.
    make(value);
    // The window the factory registered, if it registered one of this scene.
    for (auto entry = m_state->entries.lower_bound(before); entry != m_state->entries.end(); ++entry) {
        if (entry->second.scene == scene) {
            entry->second.window->present();
            return entry->second.window;
        }
    }
    return nullptr;
}

}
