/*
 * Collects closures into steps and replays them, with what they register meanwhile becoming the
 * opposite step. registerUndo() appends to m_openStep, opening one for the current main-loop event
 * if no group is open, and closeStep() moves it to the stack that m_mode selects. m_groupingLevel
 * counts open groups, the event's own included, while m_eventStep is set only while the open step
 * belongs to an event. undo() and redo() both go through replay(), and changed() tells observers
 * to read the titles and times again.
 */
#include <PlatformKit/UndoManager.h>

#include <PlatformKit/MainLoop.h>

#include <utility>

namespace ostrel {

namespace {

std::string menuTitle(const char* verb, const std::string& actionName)
{
    if (actionName.empty())
        return verb;
    return std::string(verb) + " " + actionName;
}

}

// Posted closures hold m_self weakly, so one that runs after the manager is gone does nothing.
UndoManager::UndoManager()
    : m_self(std::make_shared<UndoManager*>(this))
{
}

UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(std::function<void()> action)
{
    // A new action makes the redo steps obsolete, but one registered by a replay must leave them:
    // redoing the first of three steps keeps the other two.
    if (m_mode == Mode::normal && !m_redoStack.empty())
        m_redoStack.clear();
    if (m_groupingLevel == 0) {
        // One step per user event: the step stays open until the loop comes round again.
        const auto event = m_nextEvent++;
        m_eventStep = event;
        openStep({});
        m_groupingLevel = 1;
        MainLoop::post(
            [weakSelf = std::weak_ptr<UndoManager*>(m_self), event] {
                if (auto self = weakSelf.lock())
                    (*self)->closeStepOfEvent(event);
            },
            MainLoop::Priority::high);
    }
    m_openStep->actions.push_back(std::move(action));
    changed();
}

void UndoManager::setActionName(std::string name)
{
    if (m_openStep)
        m_openStep->actionName = std::move(name);
    else if (!m_undoStack.empty())
        m_undoStack.back().actionName = std::move(name);
    else
        return;
    changed();
}

void UndoManager::beginUndoGrouping()
{
    if (m_groupingLevel == 0)
        openStep({});
    ++m_groupingLevel;
}

void UndoManager::endUndoGrouping()
{
    if (m_groupingLevel == 0)
        return;
    if (--m_groupingLevel == 0)
        closeStep();
}

void UndoManager::closeStepOfEvent(std::uint64_t event)
{
    // The step may have closed early, through undo() for instance. If event 0's step is gone and
    // event 1's is open, the callback for 0 must not close it.
    if (m_eventStep != event)
        return;
    // Explicit groups left open inside the event end with it.
    m_groupingLevel = 0;
    closeStep();
}

void UndoManager::openStep(std::string actionName)
{
    // The time is that of opening, so a replayed step gets the time of the replay, not that of the
    // original.
    m_openStep = Step { std::move(actionName), {}, std::chrono::steady_clock::now() };
}

void UndoManager::closeStep()
{
    m_eventStep.reset();
    auto step = std::exchange(m_openStep, std::nullopt);
    // A group that registered nothing leaves no step behind, and a name given to it is lost.
    if (!step || step->actions.empty())
        return;
    (m_mode == Mode::undoing ? m_redoStack : m_undoStack).push_back(std::move(*step));
    changed();
}

void UndoManager::undo()
{
    replay(m_undoStack, Mode::undoing);
}

void UndoManager::redo()
{
    replay(m_redoStack, Mode::redoing);
}

void UndoManager::replay(std::vector<Step>& from, Mode mode)
{
    if (m_mode != Mode::normal)
        return;
    // Closes the step of the current event first, so that undo() can take back what was registered
    // a moment ago. A level above 1 means an explicit group is still open, and the replay is
    // refused below.
    if (m_eventStep && m_groupingLevel == 1) {
        m_groupingLevel = 0;
        closeStep();
    }
    if (m_groupingLevel > 0 || from.empty())
        return;

    // Held locally, so the closures survive even if one of them calls removeAllActions().
    auto step = std::move(from.back());
    from.pop_back();
    // What the closures register becomes the opposite step, under the same name.
    m_mode = mode;
    openStep(step.actionName);
    m_groupingLevel = 1;
    // The destructor also runs when a closure throws. closeStep() must come before the mode is
    // reset, since the mode picks the stack: reset first, the inverse of an undo would land on the
    // undo stack.
    struct Finish {
        UndoManager& manager;
        ~Finish()
        {
            manager.m_groupingLevel = 0;
            manager.closeStep();
            manager.m_mode = Mode::normal;
            manager.changed();
        }
    } finish { *this };
    // Newest first: actions A, B run as B, A and register their inverses in that order, so the
    // opposite step later runs A's inverse before B's.
    for (auto action = step.actions.rbegin(); action != step.actions.rend(); ++action)
        (*action)();
}

const UndoManager::Step* UndoManager::topUndo() const
{
    // An open step already counts as the top one once it has an action, except while undoing, when
    // it is the coming redo step.
    if (m_openStep && m_mode != Mode::undoing && !m_openStep->actions.empty())
        return &*m_openStep;
    return m_undoStack.empty() ? nullptr : &m_undoStack.back();
}

const UndoManager::Step* UndoManager::topRedo() const
{
    if (m_openStep && m_mode == Mode::undoing && !m_openStep->actions.empty())
        return &*m_openStep;
    return m_redoStack.empty() ? nullptr : &m_redoStack.back();
}

std::optional<std::chrono::steady_clock::time_point> UndoManager::undoStepTime() const
{
    const auto* step = topUndo();
    return step ? std::optional(step->began) : std::nullopt;
}

std::optional<std::chrono::steady_clock::time_point> UndoManager::redoStepTime() const
{
    const auto* step = topRedo();
    return step ? std::optional(step->began) : std::nullopt;
}

std::string UndoManager::undoActionName() const
{
    const auto* step = topUndo();
    return step ? step->actionName : std::string();
}

std::string UndoManager::redoActionName() const
{
    const auto* step = topRedo();
    return step ? step->actionName : std::string();
}

std::string UndoManager::undoMenuItemTitle() const
{
    return menuTitle("Undo", undoActionName());
}

std::string UndoManager::redoMenuItemTitle() const
{
    return menuTitle("Redo", redoActionName());
}

void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    m_openStep.reset();
    // The close already posted for this event then finds no match and returns.
    m_eventStep.reset();
    m_groupingLevel = 0;
    changed();
}

Subscription UndoManager::observeChanges(std::function<void()> listener)
{
    return m_revision.observe([listener = std::move(listener)](std::uint64_t) { listener(); });
}

void UndoManager::changed()
{
    m_revision.set(m_revision.get() + 1);
}

}
