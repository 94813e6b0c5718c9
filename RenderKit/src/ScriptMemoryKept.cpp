#include <RenderKit/ScriptRenderer.h>

#include <dlfcn.h>

#include <mutex>

namespace ostrel {

namespace {

// The engine's allocator hands freed pages back to the system from a thread of its own. While a
// large script run allocates and frees hundreds of megabytes, each hand-back costs a TLB flush
// and the next allocation a page fault per page: a quarter of a whole document's Word export.
// The pause is exported by the engine's library but is not part of its interface, so it is
// looked up, and everything works as before where it is missing.
class Scavenger {
public:
    static Scavenger& shared()
    {
        static Scavenger scavenger;
        return scavenger;
    }

    void hold()
    {
        if (!available())
            return;
        std::lock_guard lock(m_mutex);
        if (m_holds++ == 0)
            m_suspend();
    }

    void release()
    {
        if (!available())
            return;
        std::lock_guard lock(m_mutex);
        if (--m_holds == 0)
            m_resume();
    }

private:
    using Switch = void (*)();

    bool available() const { return m_suspend && m_resume; }

    Switch m_suspend = reinterpret_cast<Switch>(dlsym(RTLD_DEFAULT, "pas_scavenger_suspend"));
    Switch m_resume = reinterpret_cast<Switch>(dlsym(RTLD_DEFAULT, "pas_scavenger_resume"));
    std::mutex m_mutex;
    int m_holds = 0;
};

}

ScriptRenderer::MemoryKept::MemoryKept()
{
    Scavenger::shared().hold();
}

ScriptRenderer::MemoryKept::~MemoryKept()
{
    Scavenger::shared().release();
}

}
