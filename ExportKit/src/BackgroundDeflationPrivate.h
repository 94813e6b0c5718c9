#pragma once

#include <DocumentKit/ZipDeflation.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace ostrel {

// Deflates one zip entry on a thread of its own while the rest of it is still being written, so
// that on a second core packing the largest part of a package costs next to nothing. Keeps the
// pieces, which are stored as they are should deflate not shrink them.
class BackgroundDeflation {
public:
    struct Result {
        std::deque<std::string> pieces;
        ZipDeflation deflation; // finished
    };

    BackgroundDeflation();
    // Stops the thread; what it packed is dropped.
    ~BackgroundDeflation();
    BackgroundDeflation(const BackgroundDeflation&) = delete;
    BackgroundDeflation& operator=(const BackgroundDeflation&) = delete;

    void append(std::string piece);
    // Waits until every piece is deflated; once only. Rethrows what the thread failed with
    // (std::bad_alloc).
    Result finish();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Only ever grown at its end, so a piece stays where it is while the thread reads it.
    std::deque<std::string> m_pieces;
    bool m_complete = false; // no more pieces come
    bool m_stopping = false;
    ZipDeflation m_deflation; // the thread's alone until it has ended
    std::exception_ptr m_failure;
    std::thread m_thread; // last, so that it starts after everything it uses
};

}
