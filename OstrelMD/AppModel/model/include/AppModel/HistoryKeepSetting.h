#pragma once

#include <HistoryKit/HistoryKeep.h>
#include <HistoryKit/HistoryPruning.h>
#include <HistoryKit/HistoryRecorder.h>
#include <PlatformKit/Settings.h>

#include <functional>
#include <optional>

namespace ostrel {

// The keep setting ("history.keepVersions"); forever when it is missing or names no choice.
HistoryKeep storedHistoryKeep(const Settings& settings);

// Prunes the history by the stored keep setting, queued behind the recorder's earlier work. `done`
// gets the outcome on the main thread (empty without a history store or when pruning failed).
void applyKeepSetting(HistoryRecorder& recorder, const Settings& settings,
    std::function<void(std::optional<HistoryPruning>)> done = {});

}
