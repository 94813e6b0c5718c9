#pragma once

#include <HistoryViews/HistoryAccess.h>

#include <HistoryKit/HistoryKeep.h>
#include <PlatformKit/Subscription.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ostrel {

class Settings;

// The History pane of the settings window: how long unnamed versions are kept, the space the
// history takes, and clearing it all. Main thread only; the pane's view binds it.
class HistorySettingsModel {
public:
    static constexpr std::string_view clearTitle = "Clear all version history?";
    static constexpr std::string_view clearMessage =
        "Every version of every file goes from this device, named ones too. Your files don't change. This can't be undone.";

    HistorySettingsModel(HistoryRecorder& recorder, Settings& settings);
    ~HistorySettingsModel();
    HistorySettingsModel(const HistorySettingsModel&) = delete;
    HistorySettingsModel& operator=(const HistorySettingsModel&) = delete;

    Subscription observeChanges(std::function<void()> listener);

    // Prunes with the current choice and measures (the pane does this when it is shown).
    void appear();
    HistoryKeep keep() const;
    // Stores the choice and prunes with it at once.
    void setKeep(HistoryKeep keep);

    const std::optional<std::int64_t>& used() const { return m_used; }
    // "Working it out…" until measured, then the size in decimal units ("1.2 MB").
    std::string usedText() const;

    bool confirmingClear() const { return m_confirmingClear; }
    void askToClear();
    void cancelClear();
    // Clears every version of every document, then measures again.
    void clear();

    // A byte count in decimal units, as a file size is shown: "Zero KB", "512 bytes", "1.2 MB".
    static std::string byteCountText(std::int64_t bytes);

private:
    void prune();
    void changed();

    HistoryRecorder& m_recorder;
    Settings& m_settings;
    std::optional<std::int64_t> m_used;
    bool m_confirmingClear = false;
    // Only the newest pruning's figure is shown.
    std::uint64_t m_generation = 0;
    std::map<std::uint64_t, std::function<void()>> m_listeners;
    std::uint64_t m_nextListener = 0;
    std::shared_ptr<HistorySettingsModel*> m_self;
};

}
