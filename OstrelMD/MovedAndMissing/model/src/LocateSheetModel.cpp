/*
 * Drives the sheet that finds one missing file, through known suggestions, a folder search, a
 * search of the computer by name or a file the user picks. Results gather in one shared state,
 * which running tasks hold weakly and leave alone once it is finished. Starting a folder or
 * computer search stops the previous folder search and raises the run number, which silences an
 * older poller. A refused relink keeps the sheet open with the reason, while a successful one
 * closes it.
 */
#include <MovedAndMissing/LocateSheetModel.h>

#include <PlatformKit/FileDisplayText.h>

#include <MovedAndMissing/HomePaths.h>
#include <MovedAndMissing/LibraryEdits.h>
#include <MovedAndMissing/PathLink.h>

#include <AppModel/AppModel.h>

#include <set>

namespace ostrel {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Skips paths that are already listed, including repeats within the new batch, and the first match
// for a path wins. With /a.md listed, finding /a.md, /b.md and /b.md adds a single /b.md.
void LocateSheetModel::State::append(std::vector<SearchMatch> found)
{
    std::set<std::string> listed;
    for (const auto& match : matches)
        listed.insert(match.path);
    for (auto& match : found) {
        if (listed.insert(match.path).second)
            matches.push_back(std::move(match));
    }
}

LocateSheetModel::LocateSheetModel(AppModel& model, LibraryEdits& edits, LocateRequest request,
    std::function<void()> close, FindByName findByName)
    : m_model(model)
    , m_edits(edits)
    , m_request(std::move(request))
    , m_close(std::move(close))
    , m_findByName(std::move(findByName))
{
}

LocateSheetModel::~LocateSheetModel()
{
    // Set before the stop requests, so an outcome already on its way is dropped.
    m_state->finished = true;
    m_state->onChange = nullptr;
    stopFolderSearch();
    for (auto* source : { &m_computerSearch, &m_folderLookup }) {
        if (*source)
            (*source)->request_stop();
    }
}

void LocateSheetModel::setOnChange(std::function<void()> onChange)
{
    m_state->onChange = std::move(onChange);
}

void LocateSheetModel::start()
{
    // The folder lookup runs beside the search and fills in only the folder, so either may answer
    // first.
    std::weak_ptr<State> weak = m_state;
    m_folderLookup = startDetached(MissingFolder::of(m_request.pointer, m_model),
        [weak](Outcome<std::optional<MissingFolder>> outcome) {
            auto state = weak.lock();
            if (!state || state->finished || !outcome.hasValue())
                return;
            state->folder = outcome.value();
            state->changed();
        });

    const auto& suggestions = m_model.suggestions.get();
    if (auto known = suggestions.find(m_request.pointer); known != suggestions.end())
        m_state->matches = known->second;
    // Known suggestions spare the search. Otherwise search sets the state itself, hence the early
    // return; if the store throws, the sheet falls through and counts as searched without matches.
    if (m_state->matches.empty()) {
        try {
            search(m_model.store().searchFolders());
            return;
        } catch (const std::exception&) {
        }
    }
    m_state->searched = true;
    m_state->changed();
}

// The computer search has its own stop source and is not touched here.
void LocateSheetModel::stopFolderSearch()
{
    if (m_task)
        m_task->request_stop();
    if (m_poller)
        m_poller->request_stop();
}

void LocateSheetModel::search(std::vector<fs::path> folders)
{
    if (m_state->finished)
        return;
    stopFolderSearch();
    auto& state = *m_state;
    state.searched = false;
    state.progress.reset();
    // A set value marks a running search even when its text is empty. One folder gives its name;
    // any other number gives an empty text.
    state.searching = folders.size() == 1 ? fileDisplayText(folders.front().filename().string()) : std::string();
    // The poller compares this number with run on each turn. If this search gets 1 and the next
    // raises run to 2, the first poller writes nothing more.
    auto generation = ++state.run;

    auto report = std::make_shared<SearchProgressReport>();
    std::weak_ptr<State> weak = m_state;
    auto poller = startDetached(pollProgress(weak, report, generation, m_model.services().clock));
    m_poller = poller;
    auto search = m_model.findMatches(m_request.pointer, std::move(folders), report);
    auto stop = search.stopSource();
    m_task = startDetached(std::move(search),
        [weak, poller, stop](Outcome<std::vector<SearchMatch>> outcome) mutable {
            poller.request_stop();
            auto state = weak.lock();
            // A search replaced by a newer one has been asked to stop, so its late outcome must
            // not mark the new run as done.
            if (!state || state->finished || stop.stop_requested() || !outcome.hasValue())
                return;
            state->append(std::move(outcome.value()));
            state->searching.reset();
            state->progress.reset();
            state->searched = true;
            state->changed();
        });
    state.changed();
}

Task<void> LocateSheetModel::pollProgress(std::weak_ptr<State> weak, std::shared_ptr<SearchProgressReport> report,
    std::int64_t generation, Clock& clock)
{
    for (;;) {
        auto stop = co_await currentStopToken();
        if (stop.stop_requested())
            co_return;
        if (auto state = weak.lock(); state && !state->finished) {
            // A poller with an old number, or with no search running, writes nothing but keeps
            // looping until it is stopped or the sheet finishes.
            if (state->run == generation && state->searching) {
                state->progress = report->value();
                state->changed();
            }
        } else {
            co_return;
        }
        co_await sleepFor(clock, 100ms);
    }
}

void LocateSheetModel::searchThisComputer()
{
    if (m_state->finished)
        return;
    stopFolderSearch();
    auto& state = *m_state;
    // Raising run silences the old folder poller. No new one starts, so progress stays empty and
    // progressName falls back to the "this computer" text.
    ++state.run;
    state.progress.reset();
    state.searching = "this computer";
    state.changed();

    std::weak_ptr<State> weak = m_state;
    // The callback checks grants through this shared handle and so does not need the model.
    auto store = m_model.sharedStore();
    if (m_computerSearch)
        m_computerSearch->request_stop();
    // The walk may outlast the sheet: its answer is applied only while the sheet is open.
    m_computerSearch = startDetached(m_findByName(m_request.name, 10000ms),
        [weak, store](Outcome<std::vector<std::string>> outcome) {
            auto state = weak.lock();
            if (!state || state->finished)
                return;
            std::vector<SearchMatch> granted;
            std::vector<std::string> outside;
            if (outcome.hasValue()) {
                for (const auto& path : outcome.value()) {
                    // A path under an existing grant becomes a match; the others are kept apart as
                    // outside. A check that throws counts as not covered.
                    bool covered = false;
                    try {
                        covered = store->hasGrant(path);
                    } catch (const std::exception&) {
                    }
                    if (covered)
                        granted.push_back(SearchMatch { .path = path, .reason = SearchMatch::Reason::sameName, .modified = {}, .size = {} });
                    else
                        outside.push_back(path);
                }
            }
            // Matches add to those already listed, while the outside paths replace the previous
            // ones. A failed search therefore adds no match and empties outside.
            state->append(std::move(granted));
            state->outside = std::move(outside);
            state->searching.reset();
            state->searched = true;
            state->changed();
        });
}

void LocateSheetModel::relink(const std::string& path)
{
    if (m_state->finished)
        return;
    if (const auto& picked = m_state->pickedFolder) {
        auto prefix = picked->lexically_normal().string();
        while (prefix.size() > 1 && prefix.ends_with('/'))
            prefix.pop_back();
        // The added slash limits the test to whole components: picking /home/me/docs covers
        // /home/me/docs/a.md but not /home/me/docs2/a.md. A failure to add the root is ignored,
        // and the relink is still tried.
        if (path.starts_with(prefix + "/")) {
            try {
                (void)m_model.store().addRoot(*picked);
            } catch (const std::exception&) {
            }
        }
    }
    relinkAndClose(path);
}

void LocateSheetModel::relinkAndClose(const std::filesystem::path& file)
{
    m_state->refusal = m_edits.relink(m_request.pointer, file);
    if (m_state->refusal) {
        m_state->changed();
        return;
    }
    done();
}

void LocateSheetModel::setPicking(std::optional<Picking> picking)
{
    if (m_state->picking == picking)
        return;
    m_state->picking = std::move(picking);
    m_state->changed();
}

void LocateSheetModel::didPick(std::vector<fs::path> urls)
{
    // Copied before setPicking clears it, because the switch below needs its kind and path.
    // Clearing comes before the checks, so picking also ends when nothing was chosen.
    auto picking = m_state->picking;
    setPicking(std::nullopt);
    if (!picking || urls.empty() || m_state->finished)
        return;
    const auto& url = urls.front();
    switch (picking->kind) {
    case PickingKind::folder:
        // Remembered so that relink can add the folder as a root if a match inside it is chosen.
        m_state->pickedFolder = url;
        search({ url });
        return;
    case PickingKind::file:
        relinkAndClose(url);
        return;
    // The picked folder becomes a root, but the path relinked is the one the request was made for:
    // for /mnt/a/b.md the user may pick /mnt/a.
    case PickingKind::grant:
        try {
            (void)m_model.store().addRoot(url);
        } catch (const std::exception&) {
        }
        relink(picking->path);
        return;
    }
}

void LocateSheetModel::done()
{
    if (m_state->finished)
        return;
    // Set before the callback, so done closes the sheet once even if it is called again.
    m_state->finished = true;
    stopFolderSearch();
    if (m_computerSearch)
        m_computerSearch->request_stop();
    if (m_close)
        m_close();
}

std::string LocateSheetModel::progressName() const
{
    if (m_state->progress)
        return m_state->progress->folder;
    return m_state->searching.value_or(std::string());
}

bool LocateSheetModel::showsNoMatch() const
{
    // The searching test is needed because searchThisComputer leaves searched as it was, so an
    // earlier search may have set it already.
    return m_state->searched && !m_state->searching && m_state->matches.empty() && m_state->outside.empty();
}

std::optional<std::string> LocateSheetModel::folderGoneText(std::string_view home) const
{
    const auto& folder = m_state->folder;
    // Gives no text while the lookup has not answered, as well as when the folder exists.
    if (!folder || folder->exists)
        return std::nullopt;
    return PathLink::folderGoneLine(*folder, home);
}

std::optional<fs::path> LocateSheetModel::pickerDirectory() const
{
    const auto& picking = m_state->picking;
    // A grant request opens at the parent of the path it is for. Other picks open at the missing
    // file's folder or, if that is gone, at its nearest existing ancestor, which may be empty.
    if (picking && picking->kind == PickingKind::grant)
        return fs::path(parentPath(picking->path));
    const auto& folder = m_state->folder;
    if (!folder)
        return std::nullopt;
    if (folder->exists)
        return folder->folder;
    return folder->nearest;
}

}
