#pragma once

#include <DocumentKit/ZipDeflation.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrel {

// Deflates one zip entry on a thread of its own while the rest of it is still being written, so
// that on a second core packing the largest part of a package costs next to nothing. A piece is
// let go of once it is packed, and its memory offered back for a later piece: a body of many
// megabytes is written into a few buffers whose pages are already in place.
class BackgroundDeflation {
public:
    BackgroundDeflation();
    // Stops the thread; what it packed is dropped.
    ~BackgroundDeflation();
    BackgroundDeflation(const BackgroundDeflation&) = delete;
    BackgroundDeflation& operator=(const BackgroundDeflation&) = delete;

    // Takes a piece to deflate after those before it. Gives back an emptied piece taken earlier,
    // to be written again, or an empty string when none is ready.
    std::string append(std::string piece);
    // Waits until every piece is deflated; once only. Rethrows what the thread failed with
    // (std::bad_alloc).
    ZipDeflation finish();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_waiting;
    std::vector<std::string> m_spare; // deflated and emptied
    bool m_complete = false; // no more pieces come
    bool m_stopping = false;
    ZipDeflation m_deflation; // the thread's alone until it has ended
    std::exception_ptr m_failure;
    std::thread m_thread; // last, so that it starts after everything it uses
};

}
