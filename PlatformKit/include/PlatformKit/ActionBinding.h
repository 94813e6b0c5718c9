#pragma once

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/WeakRef.h>

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace ostrel {

// A GSimpleAction added to an action map (a GtkApplication, a GtkApplicationWindow, a
// GSimpleActionGroup) whose activation calls a C++ callable. Destroying the binding disconnects
// the callable and takes the action out of the map, if the map is still alive and still holds
// this action. Move-only; declare it after what its callable uses.
class [[nodiscard]] ActionBinding {
public:
    ActionBinding() = default;
    ActionBinding(ActionBinding&&) noexcept = default;
    ActionBinding& operator=(ActionBinding&& other) noexcept;
    ActionBinding(const ActionBinding&) = delete;
    ActionBinding& operator=(const ActionBinding&) = delete;
    ~ActionBinding();

    // The action's bare name, without the "app." or "win." prefix.
    const std::string& name() const { return m_name; }
    GSimpleAction* action() const { return m_action.get(); }

    bool isEnabled() const;
    void setEnabled(bool enabled);
    // For a stateful action; `state` may be floating.
    void setState(GVariant* state);

    // Removes the action now; the binding is empty afterwards.
    void remove();

private:
    friend ActionBinding bindAction(GActionMap*, GObjectPtr<GSimpleAction>, std::function<void(GVariant*)>);

    std::string m_name;
    WeakRefPtr m_map;
    GObjectPtr<GSimpleAction> m_action;
    SignalConnection m_activation;
};

// Adds `action` to `map` (replacing an action of the same name) and calls `activate` with the
// activation's parameter (null for an action without a parameter type) each time it is activated.
ActionBinding bindAction(GActionMap* map, GObjectPtr<GSimpleAction> action, std::function<void(GVariant* parameter)> activate);

// An action without a parameter.
ActionBinding addAction(GActionMap* map, const char* name, std::function<void()> activate);

// An action taking a parameter of `parameterType` (e.g. G_VARIANT_TYPE_STRING).
ActionBinding addAction(GActionMap* map, const char* name, const GVariantType* parameterType,
    std::function<void(GVariant* parameter)> activate);

// A stateful action: GTK shows a boolean state as a check mark and a string state with a
// string parameter as a radio choice. `activate` decides the new state and sets it through the
// binding; `initialState` may be floating.
ActionBinding addStatefulAction(GActionMap* map, const char* name, const GVariantType* parameterType,
    GVariant* initialState, std::function<void(GVariant* parameter)> activate);

}
