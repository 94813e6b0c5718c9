/*
 * Asks GitHub whether the library's remote documents have changed or gone, and publishes the
 * answers as pointer states. checkRemoteFiles() decides whether a check is due, and
 * runRemoteCheck() sends the requests through the worker pool one by one, then stores and shows
 * the results together.
 */
#include "AppModelSync.h"

#include <GitHubKit/GitHubError.h>

namespace ostrel {

namespace {

constexpr Duration kRemoteCheckInterval = std::chrono::seconds(600);

// The state one blob request gives a GitHub document; none when GitHub could not tell.
std::optional<PointerState> remoteState(const std::shared_ptr<const GitHubClient>& client, const RepoFile& file,
    std::stop_token stop)
{
    try {
        auto sha = client->sha(file, stop);
        // A file without a recorded sha has nothing to compare and counts as current; a recorded
        // "a1" against "b2" from GitHub gives changed.
        return file.sha && *file.sha != sha ? PointerState::changed : PointerState::current;
    } catch (const GitHubError& error) {
        if (error.code() == GitHubError::Code::notFound)
            return PointerState::remoteGone;
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// An unknown limit doesn't count as low, so a first check can go ahead.
bool budgetIsLow(const std::optional<RateLimit>& limit)
{
    return limit && limit->isLow();
}

}

void AppModel::checkRemoteFiles(bool force)
{
    const auto now = m_services.clock.date();
    if (!force && lastRemoteCheck && now - *lastRemoteCheck <= kRemoteCheckInterval)
        return;
    if (budgetIsLow(m_github->rateLimit().get()))
        return;
    if (remoteFiles.get().empty())
        return;
    // Set only once a check really starts: a low budget or an empty list doesn't use up the ten
    // minutes.
    lastRemoteCheck = now;
    sync().tasks.start(runRemoteCheck(remoteFiles.get()));
}

Task<void> AppModel::runRemoteCheck(std::unordered_map<Uuid, RepoFile> files)
{
    auto client = m_github->client();
    std::unordered_map<Uuid, PointerState> found;
    for (const auto& [id, file] : files) {
        auto state = co_await onWorker(m_services.pool, &remoteState, client, file);
        if (state)
            found.insert_or_assign(id, *state);
        // The requests left belong to the user's own reading.
        if (budgetIsLow(client->rateLimit()))
            break;
    }
    m_github->copyRateLimit();
    try {
        m_store->setRemoteStates(found);
    } catch (const std::exception&) {
        // The states are still shown for this session.
    }
    if (found.empty())
        co_return;
    // Merged entry by entry, so documents that gave no answer or weren't reached keep their state.
    states.modify([&](auto& current) {
        for (const auto& [id, state] : found)
            current.insert_or_assign(id, state);
    });
}

}
