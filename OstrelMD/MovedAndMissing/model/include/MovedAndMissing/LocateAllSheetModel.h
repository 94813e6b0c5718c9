#pragma once

#include <MovedAndMissing/LocateAllResult.h>

#include <ProjectKit/MissingSearch.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

class MissingFiles;
class Clock;

// The Locate All sheet's controller: one search for every missing document per presentation,
// its progress polled every 0.1 s, then the sure matches and the counts. Main thread only.
// Closing (or destroying) the sheet stops the search; a result that arrives later is dropped.
class LocateAllSheetModel {
public:
    LocateAllSheetModel(MissingFiles& missing, Clock& clock, std::function<void()> close);
    ~LocateAllSheetModel();
    LocateAllSheetModel(const LocateAllSheetModel&) = delete;
    LocateAllSheetModel& operator=(const LocateAllSheetModel&) = delete;

    void setOnChange(std::function<void()> onChange);
    // The sheet was shown: starts the search.
    void start();
    // "Relink N Files": relinks the sure matches, then closes (also when a relink fails).
    void relink();
    // "Cancel", or any other dismissal.
    void cancel();

    bool searching() const { return m_state->searching; }
    const std::optional<SearchProgress>& progress() const { return m_state->progress; }
    const std::optional<LocateAllResult>& result() const { return m_state->result; }
    // The folder the progress row names; empty until the search reports one.
    std::string progressName() const;
    std::string relinkTitle() const;
    bool canRelink() const;
    // The counts section: "Look like copies", "Same name only", "Not found", each only when >= 1.
    std::vector<std::pair<std::string, std::int64_t>> counts() const;
    // The counts section's footer; empty while searching.
    std::string explanation() const;
    // The second line of a sure match: its folder, "~" for the process's home.
    static std::string relinkFolder(const LocateAllResult::Relink& relink);

private:
    struct State {
        bool searching = true;
        bool finished = false;
        std::optional<SearchProgress> progress;
        std::optional<LocateAllResult> result;
        std::function<void()> onChange;
        void changed() const
        {
            if (onChange)
                onChange();
        }
    };
    void finish();

    MissingFiles& m_missing;
    Clock& m_clock;
    std::function<void()> m_close;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::optional<std::stop_source> m_search;
    std::optional<std::stop_source> m_poller;
};

}
