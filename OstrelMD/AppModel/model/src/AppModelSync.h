#pragma once

#include <AppModel/AppModel.h>

#include "MountMonitor.h"
#include "SearchSlots.h"
#include "TaskSet.h"
#include "TaskSignal.h"

#include <FileAccessKit/FolderWatcher.h>

#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>

namespace ostrel {

namespace appmodel {

// One scheduled reconcile pass: what it checks and where it stands.
struct ReconcileRun {
    // None: the whole library.
    std::optional<std::set<Uuid>> ids;
    // Waits for `waitsFor` (a pass over the whole library, or a chain ending in one).
    bool queuedBehind = false;
    std::shared_ptr<ReconcileRun> waitsFor;
    // Made within the settling time of the subset request before it: waits until requests have
    // settled, from `requestedAt`, before it begins.
    bool settles = false;
    Instant requestedAt {};
    // Set once it stops waiting and begins its own work.
    bool started = false;
    std::stop_source stop;
    TaskSignal finished;
};

}

// What keeps the library in step: the reconcile passes, the periodic pass, the watched
// folders, the mount monitor and the missing-file searches. Destroying it stops every task it
// started, so none of them touches the model afterwards.
struct AppModel::Sync {
    // How many missing-file searches walk the disk at once; the rest wait their turn.
    static constexpr std::size_t searchLimit = 3;

    // The latest pass (`reconciling`) and whether a whole-library pass is pending or running.
    std::shared_ptr<appmodel::ReconcileRun> reconciling;
    bool reconcilingAll = false;
    std::int64_t completedPasses = 0;
    // When the last subset pass was requested.
    std::optional<Instant> lastSubsetRequest;

    std::stop_source periodic;

    std::unordered_map<Uuid, std::unique_ptr<FolderWatcher>> folderWatchers;
    std::set<std::string> changedFolders;
    std::stop_source folderCheck;

    std::unique_ptr<MountMonitor> mounts;

    std::shared_ptr<appmodel::SearchSlots> searches = std::make_shared<appmodel::SearchSlots>(searchLimit);

    // Last, so it stops the tasks before anything they use goes.
    appmodel::TaskSet tasks;
};

}
