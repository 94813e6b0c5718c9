/*
 * Holds the pool state that the manager owns and its leases reach through weak pointers.
 */
#pragma once

#include <FileAccessKit/ScopeLease.h>
#include <FileAccessKit/ScopeManager.h>

#include <cstdint>
#include <map>
#include <mutex>

namespace ostrel {

struct ScopeLease::PoolState {
    struct Entry {
        std::filesystem::path path;
        bool started = false;
        int holders = 0;
        std::uint64_t lastUsed = 0;
    };

    std::mutex mutex;
    std::map<std::string, Entry> entries;
    // Entries with `started` set, idle ones included.
    int opened = 0;
    // A logical clock: larger `lastUsed` values mean more recent use.
    std::uint64_t tick = 0;
    ScopeManager::StartScope startScope;
    ScopeManager::StopScope stopScope;
    int limit = ScopeManager::defaultSoftLimit;

    // Both need `mutex` held.
    void release(const std::string& key);
    void trim(int target);
};

}
