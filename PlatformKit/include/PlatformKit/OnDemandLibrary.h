#pragma once

#include <mutex>
#include <string>
#include <thread>

namespace ostrel {

// A shared library opened when it is first needed rather than when the program starts, for a
// library that is large and that the first window does not use. Safe to use from any thread; the
// library stays open for the rest of the process.
class OnDemandLibrary {
public:
    // `soname` as the dynamic loader looks it up, e.g. "libfoo.so.1".
    explicit OnDemandLibrary(std::string soname);
    // Waits for an opening started by openInBackground().
    ~OnDemandLibrary();
    OnDemandLibrary(const OnDemandLibrary&) = delete;
    OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

    // The address of `name` in the library or the libraries it depends on, opening the library
    // first if need be. Null when the library cannot be opened or lacks the symbol; failure()
    // then says why.
    [[nodiscard]] void* symbol(const char* name);
    // Starts opening the library on a thread of its own, so that its first use later does not
    // wait for the loader; nothing when it is open or opening already.
    void openInBackground();
    // Whether the library has been opened (not whether an opening is under way).
    [[nodiscard]] bool isOpen();
    // What went wrong in the last failed symbol(); empty when nothing did.
    [[nodiscard]] std::string failure();

private:
    void* handle();

    const std::string m_soname;
    std::once_flag m_opening;
    std::mutex m_mutex;
    void* m_handle = nullptr;
    bool m_opened = false;
    std::string m_failure;
    std::thread m_background;
};

}
