/*
 * Records that documents were read, saved or opened, and keeps the published states, Recents and
 * GitHub documents in step with the store. An opening is written to the store, shown at the front
 * of Recents at once from memory, and followed by a delayed reload that takes the store's list.
 * Saves are queued and update the state in a callback, which first checks that the model is still
 * alive.
 */
#include <AppModel/AppModel.h>

#include "AppModelIndexWork.h"
#include "AppModelPrivate.h"

#include <PlatformKit/FileDisplayText.h>

#include <algorithm>
#include <filesystem>

namespace ostrel {

namespace {

// Recents keeps this many documents in memory, as the store does.
constexpr std::size_t kMaxRecents = 20;
// A burst of openings ends in one reload of Recents, this long after the last one.
constexpr Duration kRecentsRefreshDelay = std::chrono::milliseconds(300);

// Converts to the precision of LibraryDate; with whole-number units a finer remainder is cut off,
// not rounded.
LibraryDate libraryDate(Date date)
{
    return std::chrono::time_point_cast<LibraryDate::duration>(date);
}

}

AppModel::IndexWork& AppModel::indexWork()
{
    if (!m_indexWork)
        m_indexWork = std::make_shared<IndexWork>(m_services.pool);
    return *m_indexWork;
}

// A failed write leaves the published state alone, so a document isn't shown as current when the
// store has no record of the read.
void AppModel::recordRead(const Uuid& pointer, const ContentDigest& content)
{
    try {
        m_store->markRead(pointer, content);
    } catch (const std::exception& error) {
        m_log.error("Could not record a read: %{public}s", error.what());
        return;
    }
    states.modify([&](auto& table) { table.insert_or_assign(pointer, PointerState::current); });
}

void AppModel::recordWritten(const Uuid& pointer, const ContentDigest& content)
{
    m_store->queueMarkRead(pointer, content, [this, alive = std::weak_ptr<bool>(m_alive), pointer](std::exception_ptr error) {
        // This comes before any use of the model's members. The flag may be gone, or still held
        // somewhere but set to false; either way the callback ends here.
        auto living = alive.lock();
        if (!living || !*living)
            return;
        if (error) {
            try {
                // An exception_ptr gives up its message only when rethrown. The catch-all keeps
                // exceptions of other types from leaving the callback.
                std::rethrow_exception(error);
            } catch (const std::exception& failure) {
                m_log.error("Could not record a read: %{public}s", failure.what());
            } catch (...) {
                m_log.error("Could not record a read: %{public}s", "unknown error");
            }
            return;
        }
        // Autosaves come one after another while typing: a state that stays current tells nobody.
        auto known = states.get().find(pointer);
        if (known != states.get().end() && known->second == PointerState::current)
            return;
        states.modify([&](auto& table) { table.insert_or_assign(pointer, PointerState::current); });
    });
}

void AppModel::recordRemoteRead(const Uuid& pointer, const ContentDigest& content, const std::optional<std::string>& sha)
{
    try {
        m_store->markRemoteRead(pointer, content, sha);
    } catch (const std::exception&) {
        // The document was shown all the same.
    }
    states.modify([&](auto& table) { table.insert_or_assign(pointer, PointerState::current); });
    // runRemoteCheck() works from this list and compares each file's sha with GitHub's, so the
    // list has to follow what was just recorded.
    try {
        remoteFiles.set(m_store->remoteFiles());
    } catch (const std::exception&) {
        // Keeps the GitHub documents it had.
    }
}

void AppModel::setRemoteState(PointerState state, const Uuid& pointer)
{
    try {
        m_store->setRemoteStates({ { pointer, state } });
    } catch (const std::exception&) {
        // The state shown is what the fetch found.
    }
    states.modify([&](auto& table) { table.insert_or_assign(pointer, state); });
}

void AppModel::noteOpened(const Uuid& pointer)
{
    const auto now = libraryDate(m_services.clock.date());
    try {
        m_store->noteOpened(pointer, now);
    } catch (const std::exception&) {
        // The list in memory still shows the opening.
    }
    // For a pointer in neither table, bringRecentToFront() would have no path to build a new entry
    // from.
    if (!paths.get().contains(pointer) && !remoteFiles.get().contains(pointer)) {
        try {
            paths.set(m_store->paths());
        } catch (const std::exception&) {
            // Keeps the paths it had.
        }
    }
    // Without an entry to show, the reload happens right away instead of after the delay.
    if (!bringRecentToFront(pointer, now)) {
        loadRecents();
        return;
    }
    auto& work = indexWork();
    // Stopping the earlier wait is what joins a burst: openings at 0, 100 and 200 ms lead to one
    // reload at about 500 ms.
    work.recentsRefresh.request_stop();
    work.recentsRefresh = startDetached(refreshRecentsSoon(m_alive));
}

Task<void> AppModel::refreshRecentsSoon(std::weak_ptr<bool> alive)
{
    try {
        co_await sleepFor(m_services.clock, kRecentsRefreshDelay);
    } catch (const Cancelled&) {
        co_return;
    }
    // A stop may also arrive once the sleep has ended, when it no longer throws Cancelled.
    auto stop = co_await currentStopToken();
    if (stop.stop_requested() || !alive.lock())
        co_return;
    loadRecents();
}

// Returns false, with Recents unchanged, when the pointer is in neither Recents, the GitHub
// documents nor the paths. They are tried in that order, so a listed entry keeps its details and
// gets only a new time.
bool AppModel::bringRecentToFront(const Uuid& pointer, LibraryDate openedAt)
{
    // Edited as a copy and set once, so no half-changed list is published.
    auto list = recents.get();
    auto existing = std::find_if(list.begin(), list.end(), [&](const RecentFile& file) { return file.pointerID == pointer; });
    RecentFile front;
    if (existing != list.end()) {
        // Copied out before the erase, which invalidates the iterator. Opening c in a, b, c gives
        // c, a, b.
        front = *existing;
        front.openedAt = openedAt;
        list.erase(existing);
    } else if (auto remote = remoteFiles.get().find(pointer); remote != remoteFiles.get().end()) {
        const auto& file = remote->second;
        front = RecentFile { pointer, file.name(), file.owner + "/" + file.repo + "/" + file.path,
            RecentFile::State::available, openedAt, file };
    } else if (auto path = paths.get().find(pointer); path != paths.get().end()) {
        front = RecentFile { pointer, fileDisplayText(std::filesystem::path(path->second).filename().string()), path->second,
            RecentFile::State::available, openedAt, std::nullopt };
    } else {
        return false;
    }
    list.insert(list.begin(), std::move(front));
    // A new entry on a full list makes 21, and the oldest position, the last, is dropped.
    if (list.size() > kMaxRecents)
        list.resize(kMaxRecents);
    recents.set(std::move(list));
    return true;
}

std::optional<Uuid> AppModel::openGitHubFile(const RepoFile& file)
{
    Uuid pointer;
    try {
        pointer = m_store->registerRemoteFile(file);
    } catch (const std::exception& error) {
        m_log.error("Could not open a GitHub file: %{public}s", error.what());
        return std::nullopt;
    }
    // Only Recents is reloaded, as registering the file puts it in no project here;
    // addGitHubFile() reloads the projects instead.
    loadRecents();
    return pointer;
}

void AppModel::addGitHubFile(const RepoFile& file, const Uuid& project)
{
    try {
        (void)m_store->addRemoteFile(file, project, std::nullopt);
    } catch (const std::exception& error) {
        m_log.error("Could not add a GitHub file: %{public}s", error.what());
        return;
    }
    reloadProjects();
}

}
