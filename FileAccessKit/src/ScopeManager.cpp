/*
 * Keeps a pool of opened scopes, counted per normalized path and shared by their leases. Acquiring
 * reuses an entry or opens a new one; the last release leaves an opened scope idle for reuse. Idle
 * scopes are closed, least recently used first, when the pool exceeds its limit or on request. One
 * mutex guards all of this state.
 */
#include <FileAccessKit/ScopeManager.h>

#include "PathsPrivate.h"
#include "ScopeManagerPrivate.h"

#include <algorithm>
#include <vector>

namespace ostrel {

void ScopeLease::PoolState::release(const std::string& key)
{
    auto it = entries.find(key);
    if (it == entries.end())
        return;
    auto& entry = it->second;
    entry.holders = std::max(entry.holders - 1, 0);
    entry.lastUsed = ++tick;
    // An entry that never opened has nothing worth keeping, so it goes with its last holder.
    if (entry.holders > 0 || entry.started) {
        // An idle scope stays open for the next caller; only the limit closes it.
        trim(limit);
        return;
    }
    entries.erase(it);
}

// Closes idle scopes until `opened` reaches the target. Held scopes are never closed, so the count
// can stay above it.
void ScopeLease::PoolState::trim(int target)
{
    if (opened <= target)
        return;
    std::vector<std::map<std::string, Entry>::iterator> idle;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->second.holders == 0 && it->second.started)
            idle.push_back(it);
    }
    std::sort(idle.begin(), idle.end(), [](auto a, auto b) { return a->second.lastUsed < b->second.lastUsed; });
    // Erasing from a std::map leaves iterators to its other entries valid, so the collected list
    // stays usable.
    for (auto it : idle) {
        if (opened <= target)
            break;
        stopScope(it->second.path);
        entries.erase(it);
        --opened;
    }
}

ScopeManager& ScopeManager::shared()
{
    // Linux has no sandbox to open: the pool keeps its counts and the grants are enforced where paths
    // are resolved.
    static ScopeManager manager(
        defaultSoftLimit, [](const std::filesystem::path&) { return true; }, [](const std::filesystem::path&) {});
    return manager;
}

ScopeManager::ScopeManager(int softLimit, StartScope start, StopScope stop)
    : m_state(std::make_shared<PoolState>())
{
    m_state->limit = softLimit;
    m_state->startScope = std::move(start);
    m_state->stopScope = std::move(stop);
}

ScopeManager::~ScopeManager() = default;

std::string ScopeManager::keyFor(const std::filesystem::path& path)
{
    return paths::normalized(path).string();
}

ScopeLease ScopeManager::acquire(const std::filesystem::path& path)
{
    auto key = keyFor(path);
    // The start and stop callbacks run under this non-recursive mutex, so they must not call back
    // into the manager or end a lease of this pool.
    std::lock_guard lock(m_state->mutex);
    auto& state = *m_state;
    ++state.tick;
    if (auto it = state.entries.find(key); it != state.entries.end()) {
        auto& entry = it->second;
        // An earlier failed start is tried again for each new caller; leases already handed out
        // keep the result they were given.
        if (!entry.started && state.startScope(path)) {
            entry.path = path;
            entry.started = true;
            ++state.opened;
        }
        ++entry.holders;
        entry.lastUsed = state.tick;
        return ScopeLease(m_state, key, entry.started);
    }
    // Makes room for the newcomer: with a limit of 3 and 3 open, one idle scope is closed before
    // the new one opens.
    state.trim(state.limit - 1);
    bool started = state.startScope(path);
    if (started)
        ++state.opened;
    state.entries.emplace(key, PoolState::Entry { path, started, 1, state.tick });
    return ScopeLease(m_state, key, started);
}

void ScopeManager::closeIdleScopes()
{
    std::lock_guard lock(m_state->mutex);
    m_state->trim(0);
}

int ScopeManager::softLimit() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->limit;
}

void ScopeManager::setSoftLimit(int limit)
{
    std::lock_guard lock(m_state->mutex);
    // Closes nothing by itself; the new limit applies from the next trim.
    m_state->limit = limit;
}

int ScopeManager::openCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->opened;
}

int ScopeManager::heldCount() const
{
    // Counts paths rather than leases: two leases on one path count once, and paths that failed to
    // open are included.
    std::lock_guard lock(m_state->mutex);
    return static_cast<int>(std::count_if(
        m_state->entries.begin(), m_state->entries.end(), [](const auto& item) { return item.second.holders > 0; }));
}

}
