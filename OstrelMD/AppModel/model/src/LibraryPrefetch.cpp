#include <AppModel/LibraryPrefetch.h>

#include <utility>

namespace ostrel {

LibraryPrefetch::LibraryPrefetch(StoreFactory makeStore)
{
    // Everything the thread writes is read only after it has been joined.
    m_thread = std::thread([this, makeStore = std::move(makeStore)] {
        try {
            m_store = makeStore();
        } catch (...) {
            m_failure = std::current_exception();
            return;
        }
        if (!m_store)
            return;
        try {
            m_states = m_store->states();
            m_paths = m_store->paths();
        } catch (const std::exception&) {
            // The model reads them itself and takes its empty values when that fails too.
            m_states.reset();
            m_paths.reset();
        }
    });
}

LibraryPrefetch::~LibraryPrefetch()
{
    wait();
}

void LibraryPrefetch::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

std::shared_ptr<ProjectStore> LibraryPrefetch::takeStore()
{
    wait();
    if (auto failure = std::exchange(m_failure, nullptr))
        std::rethrow_exception(failure);
    return std::exchange(m_store, nullptr);
}

std::optional<std::unordered_map<Uuid, PointerState>> LibraryPrefetch::takeStates()
{
    wait();
    return std::exchange(m_states, std::nullopt);
}

std::optional<ProjectStore::PointerTable> LibraryPrefetch::takePaths()
{
    wait();
    return std::exchange(m_paths, std::nullopt);
}

}
