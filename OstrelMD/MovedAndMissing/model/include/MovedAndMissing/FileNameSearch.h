#pragma once

#include <PlatformKit/Clock.h>
#include <PlatformKit/Task.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

class WorkerPool;

// Finds files on this computer by exact file name: a bounded walk of the home folder and the
// mounted volumes (/media/$USER, /run/media/$USER, /mnt). Hidden folders are not entered.
struct FileNameSearch {
    // Where a search starts, in order.
    static std::vector<std::filesystem::path> defaultRoots();
    // Blocking: the full paths of regular files named `name` below `roots`, in walk order. Ends
    // early at `deadline`, after `maxEntries` directory entries, or once `stop` is requested,
    // with what it found so far. An empty or path-like name finds nothing.
    static std::vector<std::string> find(const std::string& name, const std::vector<std::filesystem::path>& roots,
        std::chrono::steady_clock::time_point deadline, std::stop_token stop, std::size_t maxEntries = 500000);
    // The same on `pool`, with a time-out.
    static Task<std::vector<std::string>> findOn(WorkerPool& pool, std::string name, std::chrono::milliseconds timeout);
};

}
