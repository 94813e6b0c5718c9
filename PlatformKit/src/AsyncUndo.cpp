/*
 * Lets an undo step start an asynchronous task and reports its failure to listeners. The closure
 * that registerUndo gives the UndoManager starts the task on replay and keeps its stop handle in
 * the shared state, where the destructor finds it. Closures hold that state weakly, so they do
 * nothing once the owner is gone.
 */
#include <PlatformKit/AsyncUndo.h>

#include <PlatformKit/Outcome.h>

namespace ostrel {

namespace {

// Only the newest undos can still be running when their owner goes.
constexpr std::size_t kRunningKept = 64;

}

AsyncUndo::AsyncUndo(Describe describe)
    : m_state(std::make_shared<State>())
{
    m_state->describe = std::move(describe);
}

AsyncUndo::~AsyncUndo()
{
    for (auto& stop : m_state->running)
        stop.request_stop();
}

void AsyncUndo::registerUndo(UndoManager& undoManager, std::string name, std::function<Task<void>()> work)
{
    undoManager.registerUndo([weak = std::weak_ptr<State>(m_state), manager = &undoManager, work = std::move(work)] {
        auto state = weak.lock();
        if (!state)
            return;
        auto stop = startDetached(work(), [weak, manager](Outcome<void> outcome) {
            auto state = weak.lock();
            if (!state || outcome.hasValue())
                return;
            // Rethrowing tells the exception's type: Cancelled ends quietly, anything else goes on
            // to be described.
            try {
                std::rethrow_exception(outcome.error());
            } catch (const Cancelled&) {
                return;
            } catch (...) {
            }
            auto message = state->describe(outcome.error());
            // Iterates a copy, so a listener may subscribe or unsubscribe while being called.
            auto listeners = state->listeners;
            for (auto& [key, listener] : listeners)
                listener(manager, message);
        });
        if (state->running.size() >= kRunningKept)
            state->running.erase(state->running.begin());
        state->running.push_back(std::move(stop));
    });
    // Comes after registering, so the name lands on the step the closure has just joined.
    undoManager.setActionName(std::move(name));
}

Subscription AsyncUndo::observeFailures(FailureListener listener)
{
    auto key = m_state->nextListener++;
    m_state->listeners.emplace(key, std::move(listener));
    return Subscription([weak = std::weak_ptr<State>(m_state), key] {
        if (auto state = weak.lock())
            state->listeners.erase(key);
    });
}

}
