#include <DocumentView/DocumentDetail.h>

#include <FileAccessKit/Trash.h>

namespace ostrel {

// A rename, a move, a move to the Trash or its undo, or the library following a move made
// elsewhere: the document is the same, only its place changed.
void DocumentDetail::pathsChanged()
{
    const auto* location = state.get().loadedLocation();
    if (!location || location->remote)
        return;
    auto path = library().path(location->pointerID);
    if (!path || *path == location->url.string())
        return;
    spawn([](DocumentDetail* pane, Uuid pointer) -> Task<void> { co_await pane->followMove(pointer); }(
        this, location->pointerID));
}

Task<bool> DocumentDetail::followMove(Uuid pointer)
{
    FileLocation moved;
    try {
        moved = co_await library().store().resolvedLocation(pointer);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        // Not found anywhere: the watcher and the load say so.
        co_return false;
    }
    const auto* location = state.get().loadedLocation();
    if (!location || location->pointerID != pointer || moved.remote || moved.url == location->url)
        co_return false;
    catchUpWithMove(pointer, moved.url);
    m_log.info("Following pointer %{public}s to its new place", pointer.toString());
    // The new location restarts the watcher there and renames the window; the open editor follows
    // it (refreshTasks).
    auto shown = state.get();
    shown.location = moved;
    shown.document.fileURL = moved.url;
    shown.anchor = std::nullopt;
    state.set(std::move(shown));
    if (auto session = editor.get(); session && session->pointerID() == pointer)
        co_await session->follow(moved);
    const auto* now = state.get().loadedLocation();
    if (!now || now->pointerID != pointer)
        co_return true;
    // Told by the place itself: the library's state of the pointer may not have caught up yet.
    if (Trash::isInTrash(moved.url))
        this->session().raise(Banner::inTrash());
    else if (const auto* banner = this->session().currentBanner(); banner && banner->kind == Banner::Kind::inTrash)
        this->session().clearBanner();
    co_return true;
}

// The document was found somewhere the library does not list it yet (moved outside the
// application): the library checks that pointer now, so its lists follow with the window instead
// of at the next periodic pass.
void DocumentDetail::catchUpWithMove(const Uuid& pointer, const std::filesystem::path& found)
{
    auto listed = library().path(pointer);
    if (listed && *listed != found.string())
        library().reconcile({ pointer });
}

void DocumentDetail::followInEditor()
{
    const auto* location = state.get().loadedLocation();
    const auto& session = editor.get();
    if (!session || !location || location->remote || location->pointerID != session->pointerID()
        || location->url == session->url())
        return;
    spawn(session->follow(*location));
}

}
