#pragma once

#include <PlatformKit/Task.h>
#include <PlatformKit/Uuid.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ostrel {

// Typing the pane keeps for an editor that has not taken it yet (the editor still opening, say):
// no editor session counts it, yet it is the person's work. The pane's typing hold reports what it
// keeps; closing asks for it to go to the document's editor, and waits until it went there or
// nowhere. Main thread; shared, so that a wait outlives the pane.
class HeldTyping : public std::enable_shared_from_this<HeldTyping> {
public:
    // One run of kept keys: from the first key kept until they went to an editor or nowhere.
    using Run = std::uint64_t;
    struct Kept {
        Uuid document;
        std::filesystem::path url;
        Run run = 0;
    };

    // What is kept now; none while nothing is.
    const std::optional<Kept>& kept() const { return m_kept; }

    // The hold's reports: it keeps keys for `document`; they went to its editor session; they go
    // nowhere (the pane turned away, the editor did not open, or closing let them go).
    void keep(const Uuid& document, const std::filesystem::path& url);
    void handedOver();
    void lost();

    // Closing's requests, carried out by the hold (onHandOver, onGiveUp; set while it lives): the
    // kept keys go to the document's editor as soon as one is open, wherever the keyboard is; or
    // they are let go.
    std::function<void()> onHandOver;
    std::function<void()> onGiveUp;
    void handOver();
    void giveUp();

    // Waits until `run` went to an editor (true) or nowhere (false).
    Task<bool> settled(Run run);

private:
    bool wentToEditor(Run run) const;
    void settle(bool toEditor);

    std::optional<Kept> m_kept;
    Run m_runs = 0;
    // The fates of the last runs, newest last.
    std::deque<std::pair<Run, bool>> m_fates;
    std::vector<std::function<void()>> m_waiters;
};

}
