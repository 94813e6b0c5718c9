#pragma once

#include <PlatformKit/Subscription.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/UndoManager.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

// Undo steps whose work runs as a task. A failure other than a stop is never dropped: its text
// goes to the listeners with the undo manager that ran it, so the window can show it. When this
// goes, registered steps do nothing and the newest running ones are stopped. Main thread only.
class AsyncUndo {
public:
    using FailureListener = std::function<void(UndoManager* undoManager, const std::string& message)>;
    // The text a failure is shown with.
    using Describe = std::function<std::string(std::exception_ptr)>;

    explicit AsyncUndo(Describe describe);
    ~AsyncUndo();
    AsyncUndo(const AsyncUndo&) = delete;
    AsyncUndo& operator=(const AsyncUndo&) = delete;

    // Registers `work` as the undo of the current step, named `name`.
    void registerUndo(UndoManager& undoManager, std::string name, std::function<Task<void>()> work);
    Subscription observeFailures(FailureListener listener);

private:
    struct State {
        Describe describe;
        std::map<std::uint64_t, FailureListener> listeners;
        std::uint64_t nextListener = 0;
        std::vector<std::stop_source> running;
    };
    std::shared_ptr<State> m_state;
};

}
