#pragma once

#include <PlatformKit/Observable.h>
#include <PlatformKit/Subscription.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// Undo and redo by closures. An undo closure puts things back and, while doing so, registers
// the closure that would redo it through the same manager (and that one registers the undo
// again), so a change is written once as "do it, register how to undo it":
//
//     void Library::rename(Id id, std::string name)
//     {
//         auto old = nameOf(id);
//         store.rename(id, name);
//         m_undo.registerUndo([this, id, old] { rename(id, old); });
//         m_undo.setActionName("Rename");
//     }
//
// Registrations made during one main-loop iteration (one user event) form one undo step;
// beginUndoGrouping()/endUndoGrouping() group explicitly. Main thread only.
class UndoManager {
public:
    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Adds `action` to the open undo step (opening one for this loop iteration if none is
    // open). While undoing it goes to the redo step being built instead. A registration that is
    // neither part of an undo nor of a redo clears the redo stack.
    void registerUndo(std::function<void()> action);
    // Names the open step (or, when none is open, the newest undo step), e.g. "Move".
    void setActionName(std::string name);

    void beginUndoGrouping();
    // Ends a group; the outermost end makes it one undo step. Unbalanced ends are ignored.
    void endUndoGrouping();
    int groupingLevel() const { return m_groupingLevel; }

    bool canUndo() const { return topUndo() != nullptr; }
    bool canRedo() const { return topRedo() != nullptr; }
    // Runs the newest undo step's closures, newest first, turning what they register into one
    // redo step of the same name. Closes the open per-event step first; does nothing while an
    // explicit group is open or during another undo or redo. An exception from a closure
    // propagates and the rest of that step is dropped.
    void undo();
    void redo();
    bool isUndoing() const { return m_mode == Mode::undoing; }
    bool isRedoing() const { return m_mode == Mode::redoing; }

    // When the newest undo (redo) step began, for weighing it against an editor's own list.
    std::optional<std::chrono::steady_clock::time_point> undoStepTime() const;
    std::optional<std::chrono::steady_clock::time_point> redoStepTime() const;

    std::string undoActionName() const;
    std::string redoActionName() const;
    // "Undo Move", or "Undo" when the step has no name (likewise for redo).
    std::string undoMenuItemTitle() const;
    std::string redoMenuItemTitle() const;

    void removeAllActions();

    // Called whenever canUndo/canRedo or the action names may have changed (menus update).
    Subscription observeChanges(std::function<void()> listener);

private:
    enum class Mode { normal, undoing, redoing };
    struct Step {
        std::string actionName;
        std::vector<std::function<void()>> actions;
        std::chrono::steady_clock::time_point began;
    };

    void openStep(std::string actionName);
    void closeStep();
    void closeStepOfEvent(std::uint64_t event);
    void replay(std::vector<Step>& from, Mode mode);
    const Step* topUndo() const;
    const Step* topRedo() const;
    void changed();

    std::vector<Step> m_undoStack;
    std::vector<Step> m_redoStack;
    std::optional<Step> m_openStep;
    int m_groupingLevel = 0;
    Mode m_mode = Mode::normal;
    // The per-event step that the loop closes at its next iteration, if one is open.
    std::optional<std::uint64_t> m_eventStep;
    std::uint64_t m_nextEvent = 0;
    Observable<std::uint64_t> m_revision { 0, NotifyOn::everyWrite };
    std::shared_ptr<UndoManager*> m_self;
};

}
