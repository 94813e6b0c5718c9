/*
 * Pins down the ownership rules of the GLib wrappers: who holds a reference, when a signal handler
 * goes away and when an action leaves its map. Object lifetimes are observed from outside, through
 * a weak pointer and the reference count, while the life of a callable is read from the use count
 * of a shared pointer it captures. The signal and action tests share one pattern: connect or add,
 * trigger, end the binding, trigger or look again. Everything runs synchronously on the calling
 * thread, so results can be checked right after each trigger.
 */
#include <PlatformKit/ActionBinding.h>
#include <PlatformKit/GLibPtr.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

// Watches one object's life without holding it.
class LifeWatch {
public:
    explicit LifeWatch(gpointer object)
        : m_object(object)
    {
        // GLib keeps the address of m_object and writes null there when the object is disposed. No
        // reference is taken, so the counts read below are those of the code under test.
        g_object_add_weak_pointer(G_OBJECT(object), &m_object);
    }
    ~LifeWatch()
    {
        // A null pointer means that GLib has already dropped the registration. For a living object
        // it must be removed, or GLib would later write into a watch that no longer exists.
        if (m_object)
            g_object_remove_weak_pointer(G_OBJECT(m_object), &m_object);
    }
    bool isAlive() const { return m_object != nullptr; }
    // The count can be read only while the object lives; a dead one is reported as 0.
    guint referenceCount() const { return m_object ? G_OBJECT(m_object)->ref_count : 0; }

private:
    gpointer m_object;
};

}

TEST(GObjectPtr, OwnsExactlyOneReferenceThroughMovesAndShares)
{
    auto object = adoptGObject(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    LifeWatch watch(object.get());
    EXPECT_EQ(watch.referenceCount(), 1u);

    auto moved = std::move(object);
    EXPECT_FALSE(object);
    EXPECT_EQ(watch.referenceCount(), 1u);
    {
        // Sharing is the explicit way to a second reference: the count goes from 1 to 2 here and
        // back to 1 when the inner scope ends.
        auto second = moved.share();
        EXPECT_EQ(second, moved);
        EXPECT_EQ(watch.referenceCount(), 2u);
    }
    EXPECT_EQ(watch.referenceCount(), 1u);

    GObjectPtr<GObject> assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(watch.isAlive());
    assigned = nullptr;
    EXPECT_FALSE(watch.isAlive());
}

TEST(GObjectPtr, AdoptSinksAFloatingReferenceAndRefLeavesTheOwnersOne)
{
    // A G_TYPE_INITIALLY_UNOWNED object starts with one floating reference. Adopting has to take
    // that one over, so the count stays 1; adding another would make it 2 and the object would
    // outlive its owner.
    auto* floating = G_OBJECT(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
    ASSERT_TRUE(g_object_is_floating(floating));
    LifeWatch watch(floating);
    {
        auto owned = adoptGObject(floating);
        EXPECT_FALSE(g_object_is_floating(floating));
        EXPECT_EQ(watch.referenceCount(), 1u);
    }
    EXPECT_FALSE(watch.isAlive());

    // This reference belongs to the test and not to a wrapper, so the test itself has to give it
    // back at the end.
    auto* someoneElses = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    LifeWatch otherWatch(someoneElses);
    {
        auto borrowed = refGObject(someoneElses);
        EXPECT_EQ(otherWatch.referenceCount(), 2u);
    }
    EXPECT_EQ(otherWatch.referenceCount(), 1u);
    g_object_unref(someoneElses);
    EXPECT_FALSE(otherWatch.isAlive());
}

TEST(GObjectPtr, ReleaseHandsTheReferenceOver)
{
    auto object = adoptGObject(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    LifeWatch watch(object.get());
    // After release the wrapper is empty and no longer unrefs, so the raw pointer carries the only
    // reference.
    GObject* raw = object.release();
    EXPECT_FALSE(object);
    EXPECT_TRUE(watch.isAlive());
    g_object_unref(raw);
    EXPECT_FALSE(watch.isAlive());
}

TEST(GLibPtr, AdoptVariantSinksFloatingAndKeepsFullReferences)
{
    auto floating = adoptVariant(g_variant_new_string("a"));
    EXPECT_FALSE(g_variant_is_floating(floating.get()));
    auto tuple = adoptVariant(g_variant_new("(s)", "b"));
    // g_variant_get_child_value gives a full, non-floating reference: adopting must not add one.
    auto child = adoptVariant(g_variant_get_child_value(tuple.get(), 0));
    EXPECT_STREQ(g_variant_get_string(child.get(), nullptr), "b");
}

TEST(SignalConnection, CallsTheCallableWithTheSignalsArgumentsUntilDestroyed)
{
    auto action = adoptGObject(g_simple_action_new("a", nullptr));
    std::vector<std::string> notified;
    {
        auto connection = connectSignal(action.get(), "notify::enabled", [&](GObject* object, GParamSpec* property) {
            EXPECT_EQ(object, G_OBJECT(action.get()));
            notified.emplace_back(g_param_spec_get_name(property));
        });
        EXPECT_TRUE(connection.isConnected());
        g_simple_action_set_enabled(action.get(), FALSE);
    }
    // Going from FALSE to TRUE is a real change and would notify again. That the list still holds
    // a single entry shows that the handler left with its scope.
    g_simple_action_set_enabled(action.get(), TRUE);
    EXPECT_EQ(notified, (std::vector<std::string> { "enabled" }));
}

TEST(SignalConnection, ACallableWithoutArgumentsIgnoresTheSignalsOnes)
{
    auto action = adoptGObject(g_simple_action_new("a", G_VARIANT_TYPE_STRING));
    int activations = 0;
    auto connection = connectSignal(action.get(), "activate", [&] { ++activations; });
    g_action_activate(G_ACTION(action.get()), g_variant_new_string("x"));
    g_action_activate(G_ACTION(action.get()), g_variant_new_string("y"));
    EXPECT_EQ(activations, 2);
}

TEST(SignalConnection, ReturnsTheCallablesValueToTheEmitter)
{
    auto service = adoptGObject(g_socket_service_new());
    // The signal is emitted by hand with null arguments, so no socket is opened. The result starts
    // as FALSE and can become TRUE only through the callable's return value.
    auto connection = connectSignal(service.get(), "incoming",
        [](GSocketService*, GSocketConnection*, GObject*) -> gboolean { return TRUE; });
    gboolean handled = FALSE;
    g_signal_emit_by_name(service.get(), "incoming", nullptr, nullptr, &handled);
    EXPECT_TRUE(handled);
}

TEST(SignalConnection, ReleasesTheCallableOnDisconnectAndOnTheObjectsDeath)
{
    auto captured = std::make_shared<int>(0);
    auto action = adoptGObject(g_simple_action_new("a", nullptr));
    auto connection = connectSignal(action.get(), "activate", [captured] { ++*captured; });
    // One use is the test's own, the other sits in the stored callable; a count back at 1 proves
    // that the callable was destroyed.
    EXPECT_EQ(captured.use_count(), 2);
    connection.disconnect();
    EXPECT_FALSE(connection.isConnected());
    EXPECT_EQ(captured.use_count(), 1);

    auto outlived = connectSignal(action.get(), "activate", [captured] { ++*captured; });
    // Dropping the last reference destroys the action while the connection still exists. The
    // connection must notice this, and disconnecting it afterwards must do nothing.
    action = nullptr;
    EXPECT_EQ(captured.use_count(), 1);
    EXPECT_FALSE(outlived.isConnected());
    outlived.disconnect();
}

TEST(SignalConnection, MovingKeepsOneHandlerAndAssigningDropsTheOldOne)
{
    auto action = adoptGObject(g_simple_action_new("a", nullptr));
    int first = 0;
    int second = 0;
    auto connection = connectSignal(action.get(), "activate", [&] { ++first; });
    SignalConnection moved(std::move(connection));
    EXPECT_FALSE(connection.isConnected());
    g_action_activate(G_ACTION(action.get()), nullptr);
    // The assignment has to disconnect the first handler before it is forgotten, or the second
    // activation would raise both counters and first would end at 2.
    moved = connectSignal(action.get(), "activate", [&] { ++second; });
    g_action_activate(G_ACTION(action.get()), nullptr);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(SignalConnection, AHandlerMayDisconnectItself)
{
    auto action = adoptGObject(g_simple_action_new("a", nullptr));
    int calls = 0;
    // Declared ahead of the connect call so that the callable can capture it by reference and end
    // it from inside the emission.
    SignalConnection connection;
    connection = connectSignal(action.get(), "activate", [&] {
        ++calls;
        connection.disconnect();
    });
    g_action_activate(G_ACTION(action.get()), nullptr);
    g_action_activate(G_ACTION(action.get()), nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(SignalConnection, AnUnknownSignalGivesAnEmptyConnection)
{
    auto action = adoptGObject(g_simple_action_new("a", nullptr));
    auto captured = std::make_shared<int>(0);
    auto connection = connectSignal(action.get(), "no-such-signal", [captured] { });
    EXPECT_FALSE(connection.isConnected());
    // The callable must be released even though it was never connected; a leak would leave the
    // count at 2.
    EXPECT_EQ(captured.use_count(), 1);
}

TEST(ActionBinding, ActivatesWithItsParameterAndLeavesTheMapWhenDestroyed)
{
    auto group = adoptGObject(g_simple_action_group_new());
    auto* map = G_ACTION_MAP(group.get());
    std::vector<std::string> opened;
    {
        auto binding = addAction(map, "open", G_VARIANT_TYPE_STRING,
            [&](GVariant* parameter) { opened.emplace_back(g_variant_get_string(parameter, nullptr)); });
        EXPECT_EQ(binding.name(), "open");
        g_action_group_activate_action(G_ACTION_GROUP(group.get()), "open", g_variant_new_string("a.md"));
        binding.setEnabled(false);
        EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(group.get()), "open"));
        // A disabled action ignores activation, so this parameter must not show up in the list.
        g_action_group_activate_action(G_ACTION_GROUP(group.get()), "open", g_variant_new_string("ignored"));
    }
    EXPECT_FALSE(g_action_group_has_action(G_ACTION_GROUP(group.get()), "open"));
    EXPECT_EQ(opened, (std::vector<std::string> { "a.md" }));
}

TEST(ActionBinding, LeavesAReplacementAloneAndSurvivesTheMap)
{
    auto group = adoptGObject(g_simple_action_group_new());
    auto* map = G_ACTION_MAP(group.get());
    int oldCalls = 0;
    int newCalls = 0;
    auto oldBinding = addAction(map, "save", [&] { ++oldCalls; });
    auto newBinding = addAction(map, "save", [&] { ++newCalls; });
    // A map holds one action per name, so the second one has replaced the first. Removal by name
    // alone would take out the replacement, and newCalls would stay 0.
    oldBinding.remove();
    g_action_group_activate_action(G_ACTION_GROUP(group.get()), "save", nullptr);
    EXPECT_EQ(oldCalls, 0);
    EXPECT_EQ(newCalls, 1);

    // The map goes first here, so the remaining binding has to cope with a map that is gone.
    group = nullptr;
    newBinding.remove();
}

TEST(ActionBinding, AStatefulActionShowsTheStateItsCallableSets)
{
    auto group = adoptGObject(g_simple_action_group_new());
    ActionBinding binding;
    binding = addStatefulAction(G_ACTION_MAP(group.get()), "show-outline", nullptr, g_variant_new_boolean(FALSE),
        [&](GVariant*) {
            // g_action_get_state hands out a full reference, which has to be adopted to be
            // released. The callable then sets the opposite, so one activation turns FALSE into
            // TRUE.
            auto state = adoptVariant(g_action_get_state(G_ACTION(binding.action())));
            binding.setState(g_variant_new_boolean(!g_variant_get_boolean(state.get())));
        });
    g_action_group_activate_action(G_ACTION_GROUP(group.get()), "show-outline", nullptr);
    auto state = adoptVariant(g_action_group_get_action_state(G_ACTION_GROUP(group.get()), "show-outline"));
    EXPECT_TRUE(g_variant_get_boolean(state.get()));
}
