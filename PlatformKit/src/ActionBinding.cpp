/*
 * Ties a GSimpleAction's place in a GActionMap to the lifetime of a C++ object. The add functions
 * build an action and hand it to bindAction, which connects the callback, puts the action in the
 * map and returns the binding; destroying or overwriting that binding undoes both through
 * remove(). The map is held only weakly, so a binding may outlive it.
 */
#include <PlatformKit/ActionBinding.h>

namespace ostrel {

ActionBinding& ActionBinding::operator=(ActionBinding&& other) noexcept
{
    if (this != &other) {
        // Must come before the moves: it needs the old name, map and action to take the old action
        // out.
        remove();
        m_name = std::move(other.m_name);
        m_map = std::move(other.m_map);
        m_action = std::move(other.m_action);
        m_activation = std::move(other.m_activation);
    }
    return *this;
}

ActionBinding::~ActionBinding()
{
    remove();
}

bool ActionBinding::isEnabled() const
{
    return m_action && g_action_get_enabled(G_ACTION(m_action.get()));
}

void ActionBinding::setEnabled(bool enabled)
{
    if (m_action)
        g_simple_action_set_enabled(m_action.get(), enabled);
}

void ActionBinding::setState(GVariant* state)
{
    if (m_action)
        g_simple_action_set_state(m_action.get(), state);
}

void ActionBinding::remove()
{
    // Disconnecting first means no callback runs from here on, even if others still hold the
    // action. Moving the members out makes a repeated call return early.
    m_activation.disconnect();
    auto map = std::move(m_map);
    auto action = std::move(m_action);
    if (!map || !action)
        return;
    // Yields a strong reference, which keeps the map alive during the removal and is dropped at
    // the end.
    gpointer object = g_weak_ref_get(map.get());
    if (!object)
        return;
    auto* actionMap = G_ACTION_MAP(object);
    // Another action may have been added under the same name since; comparing pointers leaves that
    // one in place.
    if (g_action_map_lookup_action(actionMap, m_name.c_str()) == G_ACTION(action.get()))
        g_action_map_remove_action(actionMap, m_name.c_str());
    g_object_unref(object);
}

ActionBinding bindAction(GActionMap* map, GObjectPtr<GSimpleAction> action, std::function<void(GVariant*)> activate)
{
    ActionBinding binding;
    if (!map || !action)
        return binding;
    binding.m_name = g_action_get_name(G_ACTION(action.get()));
    binding.m_map = makeWeakRef(map);
    binding.m_activation = connectSignal(action.get(), "activate",
        [activate = std::move(activate)](GSimpleAction*, GVariant* parameter) { activate(parameter); });
    g_action_map_add_action(map, G_ACTION(action.get()));
    binding.m_action = std::move(action);
    return binding;
}

ActionBinding addAction(GActionMap* map, const char* name, std::function<void()> activate)
{
    return bindAction(map, adoptGObject(g_simple_action_new(name, nullptr)),
        [activate = std::move(activate)](GVariant*) { activate(); });
}

ActionBinding addAction(GActionMap* map, const char* name, const GVariantType* parameterType,
    std::function<void(GVariant*)> activate)
{
    return bindAction(map, adoptGObject(g_simple_action_new(name, parameterType)), std::move(activate));
}

ActionBinding addStatefulAction(GActionMap* map, const char* name, const GVariantType* parameterType,
    GVariant* initialState, std::function<void(GVariant*)> activate)
{
    return bindAction(map, adoptGObject(g_simple_action_new_stateful(name, parameterType, initialState)),
        std::move(activate));
}

}
