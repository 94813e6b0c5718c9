#pragma once

#include <Projects/AddFolderRequest.h>

#include <PlatformKit/Observable.h>
#include <PlatformKit/Uuid.h>

#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>

namespace ostrel {

// The folders waiting for a window's Add Folder sheet: one is up, the others wait their turn in
// the order they came. Lives as long as its window; closing the window drops the queue.
// Main thread only.
class AddFolderQueue {
public:
    // The request the sheet shows; none while no sheet is up. Only this queue writes it: the
    // sheet is closed through closeCurrent(), so that the next request follows.
    Observable<std::optional<AddFolderRequest>>& current() { return m_current; }
    const std::deque<AddFolderRequest>& waiting() const { return m_waiting; }

    // Asks for the sheet for `folder`: shown at once when none is up, else queued. The request
    // has a fresh id and the project to preselect, and never names a place in a tree.
    void queue(const std::filesystem::path& folder, const std::optional<Uuid>& suggested);
    // The sheet closed, done or cancelled: the next waiting request comes up.
    void closeCurrent();

private:
    Observable<std::optional<AddFolderRequest>> m_current;
    std::deque<AddFolderRequest> m_waiting;
};

}
