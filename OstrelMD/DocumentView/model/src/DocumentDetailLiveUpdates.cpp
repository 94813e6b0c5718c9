#include <DocumentView/DocumentDetail.h>
#include <DocumentView/ReaderDrawing.h>

#include <FileAccessKit/FileWatcher.h>

namespace ostrel {

Task<void> DocumentDetail::watch(std::optional<WatchKey> key)
{
    if (!key)
        co_return;
    if (!key->active) {
        m_watchPaused = true;
        co_return;
    }
    FileWatcher watcher(key->url, key->scopeURL, m_env.watchDebounce,
        [this, alive = std::weak_ptr<bool>(m_alive)] {
            auto living = alive.lock();
            if (living && *living)
                spawn(reloadFromDisk());
        },
        *m_env.clock);
    watcher.start();
    if (m_watchPaused) {
        m_watchPaused = false;
        co_await reloadFromDisk();
    }
    // Ends with Cancelled when the key changes; the watcher stops as it goes.
    for (;;)
        co_await sleepFor(*m_env.clock, std::chrono::seconds(3600));
}

Task<void> DocumentDetail::reloadFromDisk()
{
    auto session = editor.get();
    const auto* location = state.get().loadedLocation();
    if (session && location && location->pointerID == session->pointerID()) {
        const auto watched = session->url();
        auto here = *location;
        if (co_await session->fileMatchesBase()) {
            // The file holds what the editor last read or wrote again (put back from the Trash,
            // say): a conflict its absence caused is over.
            if (session->state().get().kind == SaveState::Kind::conflict && session->url() == watched) {
                here.url = watched;
                co_await session->follow(here);
            }
            co_return;
        }
        // The file may have moved rather than changed (the editor may have followed it while
        // this looked): at its new place it is checked again.
        if (session->url() != watched || co_await followMove(session->pointerID()) || session->url() != watched) {
            co_await reloadFromDisk();
            co_return;
        }
        if (session->hasUnsavedWork()) {
            co_await session->enterConflict();
            co_return;
        }
        try {
            co_await session->reloadFromDisk();
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception& error) {
            m_log.error("Reload failed: %{public}s", error.what());
        }
    }
    if (m_env.settings->boolValue(autoUpdateKey, true)) {
        co_await load();
        co_return;
    }
    this->session().raise(Banner::changedOnDisk());
}

Task<void> DocumentDetail::presentUpdate(ReaderDocument document, FileLocation location)
{
    auto* session = m_env.session;
    // A page that failed for the version shown is loaded again, once, for a new one: it may be
    // drawn where the old one was not. The same text again (a file touched) is not tried anew.
    if (session->reader().pageFailed() && state.get().isLoaded()
        && std::string_view(state.get().document.markdown) != std::string_view(document.markdown)) {
        m_log.info("The document changed on disk while the reader could not show it; trying again");
        session->reader().retryPage();
        state.set(LoadState::loaded(std::move(location), std::move(document), std::nullopt));
        co_return;
    }
    // The reader draws a long new text for minutes before it tells its outline.
    if (document.markdown.size() >= ReaderDrawing::longDocument)
        m_editedOutline.textChanged(document.markdown, location.pointerID);
    auto difference = co_await session->reader().present(document, std::nullopt);
    // The pane may have moved on while the reader worked.
    if (!difference || !state.get().isLoaded() || state.get().location.pointerID != location.pointerID)
        co_return;
    state.set(LoadState::loaded(std::move(location), std::move(document), std::nullopt));
    if (!m_env.settings->boolValue(highlightChangesKey, true) || difference->changedLines.empty())
        co_return;
    std::vector<std::pair<int, int>> ranges;
    for (const auto& range : difference->changedLines)
        ranges.emplace_back(range.lower, range.upper);
    int marked = co_await session->reader().markChanges(std::move(ranges));
    if (marked > 0)
        session->raise(Banner::updated(marked));
}

Task<void> DocumentDetail::dismissChanges()
{
    auto* session = m_env.session;
    if (const auto* banner = session->currentBanner(); banner && banner->kind == Banner::Kind::updated)
        session->clearBanner();
    co_await session->reader().clearChanges();
}

void DocumentDetail::updateFromDisk()
{
    session().clearBanner();
    reload();
}

void DocumentDetail::dismissBanner()
{
    session().clearBanner();
}

}
