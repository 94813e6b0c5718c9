/*
 * Holds the editor sessions that are on desks, keyed by pointer, in one table that is copied,
 * changed and set back whole. Sending a session enters the desk before it is listed; closing
 * unlists it before it leaves. Following moves compares paths and points sessions at their new
 * local place.
 */
#include <DocumentView/WritingDesks.h>

namespace ostrel {

Task<bool> WritingDesks::sendToDesk(std::shared_ptr<EditorSession> session)
{
    const Uuid pointer = session->pointerID();
    if (desks.get().contains(pointer))
        co_return true;
    co_await session->enterDesk();
    // Copied after the wait, so that changes made to the table while the session was entering its
    // desk are not overwritten.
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
    // Read before the wait; the finishing call comes after leaveDesk has ended, and not at all if
    // that throws.
    const bool closes = session->closesWithDesk;
    co_await session->leaveDesk();
    if (closes && m_finishHistorySession)
        m_finishHistorySession(pointer);
}

Task<void> WritingDesks::followMoves(std::function<std::optional<std::string>(const Uuid&)> pathOf,
    std::function<Task<FileLocation>(Uuid)> resolve)
{
    // The table may change while a location is resolved: the sessions are held meanwhile.
    const Table table = desks.get();
    for (const auto& [pointer, session] : table) {
        auto path = pathOf(pointer);
        if (!path || *path == session->url().string())
            continue;
        FileLocation location;
        try {
            location = co_await resolve(pointer);
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception&) {
            continue;
        }
        if (!location.remote)
            co_await session->follow(location);
    }
}

EditorSession* WritingDesks::session(const Uuid& pointer) const
{
    auto found = desks.get().find(pointer);
    return found == desks.get().end() ? nullptr : found->second.get();
}

}
