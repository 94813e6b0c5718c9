/*
 * Loads a shared library at first need, on the calling thread or ahead of time on a background
 * one. Both routes go through handle(), whose call_once makes a single attempt; a failure is
 * remembered, not retried. m_mutex guards the status fields and is not held during dlopen, so
 * isOpen() and failure() do not wait for loading.
 */
#include <PlatformKit/OnDemandLibrary.h>

#include <dlfcn.h>

namespace ostrel {

OnDemandLibrary::OnDemandLibrary(std::string soname)
    : m_soname(std::move(soname))
{
}

OnDemandLibrary::~OnDemandLibrary()
{
    std::thread background;
    {
        // The thread is moved out under the lock but joined outside it: handle() takes m_mutex on
        // that thread, so joining while holding it could deadlock.
        std::lock_guard lock(m_mutex);
        background = std::move(m_background);
    }
    if (background.joinable())
        background.join();
}

void* OnDemandLibrary::handle()
{
    std::call_once(m_opening, [this] {
        // Local: the library's symbols are reached through symbol() alone, and other libraries
        // loaded later do not bind to them.
        void* opened = ::dlopen(m_soname.c_str(), RTLD_NOW | RTLD_LOCAL);
        const char* reason = opened ? nullptr : ::dlerror();
        std::lock_guard lock(m_mutex);
        m_handle = opened;
        m_opened = opened != nullptr;
        if (!opened)
            m_failure = m_soname + " could not be loaded (" + (reason ? reason : "no reason given") + ")";
    });
    // Needs no lock: call_once returns after the opening has finished and makes its writes
    // visible.
    return m_handle;
}

void* OnDemandLibrary::symbol(const char* name)
{
    void* library = handle();
    if (!library)
        return nullptr;
    ::dlerror();
    void* found = ::dlsym(library, name);
    if (!found) {
        std::lock_guard lock(m_mutex);
        m_failure = m_soname + " lacks " + name;
    }
    return found;
}

void OnDemandLibrary::openInBackground()
{
    std::lock_guard lock(m_mutex);
    // A finished thread stays joinable until joined, so at most one is ever started, even if
    // loading failed.
    if (m_opened || m_background.joinable())
        return;
    m_background = std::thread([this] { handle(); });
}

bool OnDemandLibrary::isOpen()
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

std::string OnDemandLibrary::failure()
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

}
