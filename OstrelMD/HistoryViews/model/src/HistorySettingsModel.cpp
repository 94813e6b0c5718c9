/*
 * Prunes or clears the history through the recorder's queue and shows the space that is left.
 * Results arrive later in callbacks, which hold the model weakly and carry the generation they
 * were started with. Pruning and clearing raise the same counter, so a figure from before the
 * latest of either is dropped.
 */
#include <HistoryViews/HistorySettingsModel.h>

#include <AppModel/HistoryKeepSetting.h>
#include <PlatformKit/Settings.h>

#include <cmath>
#include <cstdio>

namespace ostrel {

HistorySettingsModel::HistorySettingsModel(HistoryRecorder& recorder, Settings& settings)
    : m_recorder(recorder)
    , m_settings(settings)
    , m_self(std::make_shared<HistorySettingsModel*>(this))
{
}

HistorySettingsModel::~HistorySettingsModel() = default;

Subscription HistorySettingsModel::observeChanges(std::function<void()> listener)
{
    auto key = m_nextListener++;
    m_listeners.emplace(key, std::move(listener));
    // The subscription may outlive the model; the weak pointer then fails to lock and nothing is
    // erased.
    return Subscription([self = std::weak_ptr<HistorySettingsModel*>(m_self), key] {
        if (auto alive = self.lock())
            (*alive)->m_listeners.erase(key);
    });
}

void HistorySettingsModel::changed()
{
    // Iterates over a copy, so a listener may subscribe or unsubscribe during the round. One
    // removed meanwhile is still called this once.
    auto listeners = m_listeners;
    for (auto& [key, listener] : listeners)
        listener();
}

void HistorySettingsModel::appear()
{
    prune();
}

HistoryKeep HistorySettingsModel::keep() const
{
    return storedHistoryKeep(m_settings);
}

void HistorySettingsModel::setKeep(HistoryKeep keep)
{
    // A choice equal to the one in effect is still written when nothing is stored yet.
    if (m_settings.contains(historyKeepDefaultsKey) && keep == this->keep())
        return;
    // Must come before prune(), which takes the choice from the settings.
    m_settings.setString(historyKeepDefaultsKey, rawValue(keep));
    changed();
    prune();
}

void HistorySettingsModel::prune()
{
    auto generation = ++m_generation;
    applyKeepSetting(m_recorder, m_settings,
        [self = std::weak_ptr<HistorySettingsModel*>(m_self), generation](std::optional<HistoryPruning> result) {
            auto alive = self.lock();
            if (!alive || (*alive)->m_generation != generation)
                return;
            // Without a result the old figure goes too, and usedText() returns to its waiting
            // text.
            if (result)
                (*alive)->m_used = result->bytesUsed;
            else
                (*alive)->m_used.reset();
            (*alive)->changed();
        });
}

std::string HistorySettingsModel::usedText() const
{
    if (!m_used)
        return "Working it out…";
    return byteCountText(*m_used);
}

void HistorySettingsModel::askToClear()
{
    m_confirmingClear = true;
    changed();
}

void HistorySettingsModel::cancelClear()
{
    m_confirmingClear = false;
    changed();
}

void HistorySettingsModel::clear()
{
    m_confirmingClear = false;
    changed();
    auto generation = ++m_generation;
    // The space is queued for measuring only once clearing has reported back, whatever its flag
    // says, so the figure is taken afterwards.
    auto measure = [self = std::weak_ptr<HistorySettingsModel*>(m_self), generation](bool) {
        auto alive = self.lock();
        if (!alive)
            return;
        (*alive)->m_recorder.queuedCount(HistoryRecorder::spaceUsed(), [self, generation](std::optional<std::int64_t> bytes) {
            auto alive = self.lock();
            if (!alive || (*alive)->m_generation != generation)
                return;
            (*alive)->m_used = bytes;
            (*alive)->changed();
        });
    };
    m_recorder.queuedFlag(HistoryRecorder::clearAll(), std::move(measure));
}

std::string HistorySettingsModel::byteCountText(std::int64_t bytes)
{
    if (bytes == 0)
        return "Zero KB";
    if (bytes == 1)
        return "1 byte";
    if (bytes < 1000)
        return std::to_string(bytes) + " bytes";
    static constexpr const char* units[] = { "KB", "MB", "GB", "TB", "PB" };
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // The limits are where rounding would print 1000 of a unit. For 999,600 bytes, 999.6 passes
    // 999.5 and becomes 0.9996 MB, shown as "1 MB" instead of "1000 KB". Values past the last unit
    // stay in PB.
    while (value >= (unit == 0 ? 999.5 : 999.95) && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
    }
    char buffer[32];
    // Kilobytes are whole; larger units keep one decimal, as file sizes are shown.
    if (unit == 0)
        std::snprintf(buffer, sizeof buffer, "%.0f %s", std::round(value), units[unit]);
    else
        std::snprintf(buffer, sizeof buffer, "%.1f %s", value, units[unit]);
    std::string text = buffer;
    // Matching the space as well finds only a whole number, and erasing two characters keeps that
    // space: "2.0 GB" becomes "2 GB".
    if (auto point = text.find(".0 "); point != std::string::npos)
        text.erase(point, 2);
    return text;
}

}
