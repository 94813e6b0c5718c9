/*
 * Reads from the settings how long history is kept, taking forever when the stored text is not
 * recognised, and has the recorder prune by it.
 */
#include <AppModel/HistoryKeepSetting.h>

namespace ostrel {

HistoryKeep storedHistoryKeep(const Settings& settings)
{
    auto stored = settings.stringValue(historyKeepDefaultsKey, rawValue(HistoryKeep::forever));
    return historyKeepFromRawValue(stored).value_or(HistoryKeep::forever);
}

void applyKeepSetting(HistoryRecorder& recorder, const Settings& settings,
    std::function<void(std::optional<HistoryPruning>)> done)
{
    recorder.queuedPruning(recorder.prune(storedHistoryKeep(settings)),
        [done = std::move(done)](std::optional<HistoryPruning> result) {
            // Calling an empty std::function would throw.
            if (done)
                done(std::move(result));
        });
}

}
