/*
 * Lets threads of this process share files by path: several readers at once, or one writer alone.
 * Each path becomes a key into a table of counts; claim waits until the key is free for the wanted
 * access, records it, and returns an Access whose claims undo the record when destroyed. Claims
 * share ownership of the table, so they may outlive the coordinator. A thread holding a write
 * claim must not ask for the same file again, since it would wait for itself.
 */
#include <FileAccessKit/FileCoordinator.h>

#include "PathsPrivate.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace ostrel {

// One mutex and condition variable for the whole table: claims are short and rare next to the file
// work they guard, and a single lock keeps the bookkeeping simple.
struct FileCoordinator::State {
    struct Entry {
        int readers = 0;
        bool writing = false;
        // Threads blocked on this entry. While it is above zero the entry must stay in the map,
        // because claim holds a reference to it across the wait.
        int waiting = 0;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Entry> entries;
};

struct FileCoordinator::Access::Claim {
    std::shared_ptr<FileCoordinator::State> state;
    std::string key;
    bool exclusive;

    Claim(std::shared_ptr<FileCoordinator::State> state, std::string key, bool exclusive)
        : state(std::move(state))
        , key(std::move(key))
        , exclusive(exclusive)
    {
    }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    ~Claim()
    {
        std::lock_guard lock(state->mutex);
        auto it = state->entries.find(key);
        if (it == state->entries.end())
            return;
        if (exclusive)
            it->second.writing = false;
        else
            --it->second.readers;
        if (it->second.readers == 0 && !it->second.writing && it->second.waiting == 0)
            state->entries.erase(it);
        // Waiters share one condition variable whatever their key, so waking just one could pick a
        // thread whose file is still taken.
        state->changed.notify_all();
    }
};

FileCoordinator::Access::~Access()
{
    // Release in reverse order of taking.
    while (!m_claims.empty())
        m_claims.pop_back();
}

FileCoordinator& FileCoordinator::shared()
{
    static FileCoordinator coordinator;
    return coordinator;
}

FileCoordinator::FileCoordinator()
    : m_state(std::make_shared<State>())
{
}

FileCoordinator::~FileCoordinator() = default;

// Links and relative spellings of one file must give the same key, or two writers could hold it
// together. weakly_canonical also accepts a path whose last parts do not exist yet.
std::string FileCoordinator::keyFor(const std::filesystem::path& path)
{
    auto absolute = paths::normalized(path);
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.string() : paths::normalized(resolved).string();
}

FileCoordinator::Access FileCoordinator::coordinateReading(const std::filesystem::path& path)
{
    return claim({ keyFor(path) }, false);
}

FileCoordinator::Access FileCoordinator::coordinateWriting(const std::filesystem::path& path)
{
    return claim({ keyFor(path) }, true);
}

FileCoordinator::Access FileCoordinator::coordinateWriting(std::initializer_list<std::filesystem::path> paths)
{
    std::vector<std::string> keys;
    for (const auto& path : paths)
        keys.push_back(keyFor(path));
    return claim(std::move(keys), true);
}

FileCoordinator::Access FileCoordinator::claim(std::vector<std::string> keys, bool exclusive)
{
    // One sorted order keeps calls for {a, b} and {b, a} from each holding what the other awaits.
    // Duplicates go because a second exclusive claim on a key would wait for the first.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    Access access;
    for (auto& key : keys) {
        std::unique_lock lock(m_state->mutex);
        auto& entry = m_state->entries[key];
        ++entry.waiting;
        m_state->changed.wait(lock, [&] { return !entry.writing && (!exclusive || entry.readers == 0); });
        --entry.waiting;
        if (exclusive)
            entry.writing = true;
        else
            ++entry.readers;
        lock.unlock();
        access.m_claims.push_back(std::make_shared<Access::Claim>(m_state, std::move(key), exclusive));
    }
    return access;
}

}
