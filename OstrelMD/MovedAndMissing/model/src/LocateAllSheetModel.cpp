/*
 * Runs the search for all missing files behind a sheet and holds what the sheet shows. Starting
 * launches the search and, beside it, a poller that copies the progress report into the shared
 * state every 100 ms; the search's completion stops the poller and stores the result. Both tasks
 * hold the state weakly, so they leave it alone once the sheet is gone. Relinking and cancelling
 * both end by stopping the tasks and closing the sheet.
 */
#include <MovedAndMissing/LocateAllSheetModel.h>

#include <MovedAndMissing/HomePaths.h>
#include <MovedAndMissing/MissingFiles.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/Task.h>

namespace ostrel {

using namespace std::chrono_literals;

namespace {

struct Poll {
    template<typename State>
    static Task<void> run(std::weak_ptr<State> weak, std::shared_ptr<SearchProgressReport> report, Clock& clock)
    {
        for (;;) {
            auto stop = co_await currentStopToken();
            if (stop.stop_requested())
                co_return;
            auto state = weak.lock();
            if (!state || state->finished)
                co_return;
            if (state->searching) {
                state->progress = report->value();
                state->changed();
            }
            // Released before the sleep, since a strong reference held across it would keep the
            // state alive after the sheet has gone.
            state.reset();
            co_await sleepFor(clock, 100ms);
        }
    }
};

}

LocateAllSheetModel::LocateAllSheetModel(MissingFiles& missing, Clock& clock, std::function<void()> close)
    : m_missing(missing)
    , m_clock(clock)
    , m_close(std::move(close))
{
}

LocateAllSheetModel::~LocateAllSheetModel()
{
    // Dropped first in case a running task still holds the state. Destruction stops the tasks but
    // does not call m_close.
    m_state->onChange = nullptr;
    finish();
}

void LocateAllSheetModel::setOnChange(std::function<void()> onChange)
{
    m_state->onChange = std::move(onChange);
}

void LocateAllSheetModel::start()
{
    // m_search stays set after the search has ended, so a model searches once.
    if (m_search || m_state->finished)
        return;
    auto report = std::make_shared<SearchProgressReport>();
    std::weak_ptr<State> weak = m_state;
    auto poller = startDetached(Poll::run(weak, report, m_clock));
    m_poller = poller;
    auto search = m_missing.locateAll(report);
    // Taken before the task is moved away below, as finish and the completion callback both need
    // it.
    auto stop = search.stopSource();
    m_search = stop;
    startDetached(std::move(search), [weak, poller, stop](Outcome<LocateAllResult> outcome) mutable {
        poller.request_stop();
        auto state = weak.lock();
        // The stop check matters because locateAll answers a stopped search with an empty result,
        // which explanation would report as "No file is missing."
        if (!state || state->finished || stop.stop_requested() || !outcome.hasValue())
            return;
        state->result = std::move(outcome.value());
        state->searching = false;
        state->changed();
    });
}

void LocateAllSheetModel::finish()
{
    m_state->finished = true;
    if (m_search)
        m_search->request_stop();
    if (m_poller)
        m_poller->request_stop();
}

void LocateAllSheetModel::relink()
{
    if (m_state->finished)
        return;
    if (m_state->result)
        m_missing.relinkAll(m_state->result->relinks);
    cancel();
}

void LocateAllSheetModel::cancel()
{
    if (m_state->finished)
        return;
    // This sets finished before m_close runs, so a second cancel returns early and the sheet
    // closes once. The callback comes last, so nothing here touches the object after it.
    finish();
    if (m_close)
        m_close();
}

std::string LocateAllSheetModel::progressName() const
{
    return m_state->progress ? m_state->progress->folder : std::string();
}

std::string LocateAllSheetModel::relinkTitle() const
{
    auto count = m_state->result ? m_state->result->relinks.size() : 0;
    if (count == 1)
        return "Relink 1 File";
    return "Relink " + std::to_string(count) + " Files";
}

bool LocateAllSheetModel::canRelink() const
{
    return m_state->result && !m_state->result->relinks.empty() && !m_state->finished;
}

std::vector<std::pair<std::string, std::int64_t>> LocateAllSheetModel::counts() const
{
    std::vector<std::pair<std::string, std::int64_t>> rows;
    if (!m_state->result)
        return rows;
    const auto& result = *m_state->result;
    // Zero rows are left out: 2 copies, 0 name matches and 1 not found give two rows.
    for (const auto& [title, count] : { std::pair { "Look like copies", result.copies },
             std::pair { "Same name only", result.nameOnly }, std::pair { "Not found", result.notFound } }) {
        if (count >= 1)
            rows.emplace_back(title, count);
    }
    return rows;
}

std::string LocateAllSheetModel::explanation() const
{
    if (!m_state->result)
        return {};
    const auto& result = *m_state->result;
    // Each file searched for falls into exactly one of these four groups, so the sum is the number
    // of files.
    auto total = std::int64_t(result.relinks.size()) + result.copies + result.nameOnly + result.notFound;
    if (total == 0)
        return "No file is missing.";
    if (result.relinks.empty() && result.copies + result.nameOnly == 0)
        return "Nothing was found in the folders Ostrel MD can open. Remove All Missing takes these files out of the library.";
    return "A file whose content is in several places, or already in your library, is not relinked: it may be a copy. "
           "Use Locate… on one file to choose.";
}

std::string LocateAllSheetModel::relinkFolder(const LocateAllResult::Relink& relink)
{
    return tildeAbbreviatedPath(parentPath(relink.path));
}

}
