#include <DocumentView/WritingDesks.h>

namespace ostrel {

Task<bool> WritingDesks::sendToDesk(std::shared_ptr<EditorSession> session)
{
    const Uuid pointer = session->pointerID();
    if (desks.get().contains(pointer))
        co_return true;
    co_await session->enterDesk();
    auto table = desks.get();
    table[pointer] = std::move(session);
    desks.set(std::move(table));
    co_return true;
}

Task<void> WritingDesks::closeDesk(Uuid pointer)
{
    auto table = desks.get();
    auto found = table.find(pointer);
    if (found == table.end())
        co_return;
    auto session = std::move(found->second);
    table.erase(found);
    desks.set(std::move(table));
    const bool closes = session->closesWithDesk;
    co_await session->leaveDesk();
    if (closes && m_finishHistorySession)
        m_finishHistorySession(pointer);
}

EditorSession* WritingDesks::session(const Uuid& pointer) const
{
    auto found = desks.get().find(pointer);
    return found == desks.get().end() ? nullptr : found->second.get();
}

}
