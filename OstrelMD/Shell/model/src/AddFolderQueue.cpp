#include <Shell/AddFolderQueue.h>

namespace ostrel {

void AddFolderQueue::queue(const std::filesystem::path& folder, const std::optional<Uuid>& suggested)
{
    AddFolderRequest request;
    request.id = Uuid::random();
    request.url = folder;
    request.suggested = suggested;
    if (!m_current.get()) {
        m_current.set(std::move(request));
        return;
    }
    m_waiting.push_back(std::move(request));
}

void AddFolderQueue::closeCurrent()
{
    // Through "none", so that a sheet bound to the value closes before the next one opens.
    m_current.set(std::nullopt);
    // A listener may have queued a folder meanwhile: it is up now, and the queue waits.
    if (m_current.get() || m_waiting.empty())
        return;
    auto next = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_current.set(std::move(next));
}

}
