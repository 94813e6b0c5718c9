/*
 * Carries out what the reader can do from a banner and from the views for a missing or locked
 * file. Conflict actions go to the editor session and library actions to the document library.
 * Actions that need a file or folder from the user only set a request; pickRequest turns the
 * requests into the one dialog to show, and clearPickRequests resets them.
 */
#include <DocumentView/DocumentDetail.h>

#include <MovedAndMissing/HomePaths.h>
#include <PlatformKit/FileDisplayText.h>

namespace ostrel {

// The actions capture the pane, so they must not be kept longer than it. Only the kinds with a
// Dismiss action can be closed without acting on them.
std::vector<DocumentDetail::BannerAction> DocumentDetail::bannerActions(const Banner& banner)
{
    auto dismiss = BannerAction { "Dismiss", [this] { dismissBanner(); } };
    switch (banner.kind) {
    case Banner::Kind::updated:
        return { { "Clear", [this] { spawn(dismissChanges()); } } };
    case Banner::Kind::moved:
    case Banner::Kind::cachedCopy:
        return { dismiss };
    case Banner::Kind::conflict:
        return {
            { "Keep Mine", [this] { spawn(keepMine()); } },
            { "Take Theirs", [this] { spawn(takeTheirs()); } },
            { "Review", [this] { reviewConflict(); } },
        };
    case Banner::Kind::changedOnDisk:
        return { { "Update", [this] { updateFromDisk(); } }, dismiss };
    case Banner::Kind::localImages:
        return { { "Grant Folder Access", [this] { grantImageFolder(); } } };
    case Banner::Kind::inTrash:
        return { { "Relink…", [this] { relinkTrashed(); } }, { "Remove from Library", [this] { removeTrashed(); } },
            dismiss };
    }
    return {};
}

Task<void> DocumentDetail::keepMine()
{
    if (auto session = editor.get())
        co_await session->keepMine();
}

Task<void> DocumentDetail::takeTheirs()
{
    // Held as a local so the session survives the wait. Another document may be open by then, and
    // the comparison afterwards keeps this one's text out of its preview.
    auto session = editor.get();
    if (!session)
        co_return;
    co_await session->takeTheirs();
    // The reader still shows the edits just given up; the session reports no edit for a text
    // replaced from disk, so it is shown the text now held.
    if (editor.get() == session)
        session->previewNow();
}

void DocumentDetail::reviewConflict()
{
    auto session = editor.get();
    if (!session)
        return;
    const auto& saveState = session->state().get();
    // The conflict may have been settled since the banner was shown, and then there is nothing to
    // compare.
    if (saveState.kind != SaveState::Kind::conflict)
        return;
    // If their text is not known it counts as empty, which the diff sees as one empty line.
    review.set(ConflictDiff(session->currentText(), saveState.theirs.value_or("")));
}

void DocumentDetail::grantImageFolder()
{
    if (const auto* location = state.get().loadedLocation())
        imageFolderRequest.set(location->url.parent_path());
}

void DocumentDetail::relinkTrashed()
{
    // Clears a folder left by an earlier relinkFromFolder, so the dialog gets an empty path. It is
    // set before the request, so whoever reacts to the request reads the right folder.
    relinkFolder.set(std::nullopt);
    relinkRequest.set(documentID.get());
}

void DocumentDetail::removeTrashed()
{
    // A copy, since removing and navigating can change the selected document while this still
    // runs.
    auto pointer = documentID.get();
    if (!pointer)
        return;
    session().clearBanner();
    library().removeFromLibrary({ *pointer });
    if (m_env.navigate)
        m_env.navigate(m_env.homeID);
}

// The missing and access-lost views.

std::optional<SearchMatch> DocumentDetail::suggestion() const
{
    auto pointer = documentID.get();
    if (!pointer)
        return std::nullopt;
    // Only the first match is offered; showAllMatches leads to a search by file name.
    auto matches = m_env.library->suggestions(*pointer);
    if (matches.empty())
        return std::nullopt;
    return matches.front();
}

std::string DocumentDetail::suggestionText(const SearchMatch& match) const
{
    std::filesystem::path path(match.path);
    return "Found " + fileDisplayText(path.filename().string()) + " in "
        + abbreviatedPath(path.parent_path().string(), homeFolderPath()) + ".";
}

// After a refusal the reason is stored and the view stays as it is. The reload runs only when the
// pointer was relinked or no document is selected.
void DocumentDetail::relinkToSuggestion(const SearchMatch& match)
{
    if (auto pointer = documentID.get()) {
        if (auto refusal = library().relink(*pointer, match.path)) {
            relinkFailure.set(std::move(refusal));
            return;
        }
    }
    reload();
}

void DocumentDetail::showAllMatches(const SearchMatch& match)
{
    if (auto pointer = documentID.get())
        findRequest.set(LocateRequest { *pointer, std::filesystem::path(match.path).filename().string() });
}

void DocumentDetail::relinkFromFolder(const std::filesystem::path& folder)
{
    relinkFolder.set(folder);
    relinkRequest.set(documentID.get());
}

void DocumentDetail::locateMissing()
{
    auto pointer = documentID.get();
    if (!pointer)
        return;
    // Stands in when the path is unknown or has no last part, as in "notes/", so that the request
    // always has a name.
    std::string name = "file";
    if (auto path = library().path(*pointer); path && !std::filesystem::path(*path).filename().empty())
        name = std::filesystem::path(*path).filename().string();
    findRequest.set(LocateRequest { *pointer, name });
}

void DocumentDetail::removeMissing()
{
    auto pointer = documentID.get();
    if (!pointer)
        return;
    library().removeFromLibrary({ *pointer });
    if (m_env.navigate)
        m_env.navigate(m_env.homeID);
}

void DocumentDetail::grantAccess(const std::filesystem::path& url)
{
    accessRequest.set(url);
}

// With several requests set, only the first in this order is returned: access, image folder,
// relink. An unset relink folder becomes an empty path.
std::optional<DocumentDetail::PickRequest> DocumentDetail::pickRequest() const
{
    if (const auto& url = accessRequest.get())
        return PickRequest { PickRequest::Kind::access, *url, {} };
    if (const auto& url = imageFolderRequest.get())
        return PickRequest { PickRequest::Kind::imageFolder, *url, {} };
    if (const auto& pointer = relinkRequest.get())
        return PickRequest { PickRequest::Kind::relink, relinkFolder.get().value_or(std::filesystem::path()), *pointer };
    return std::nullopt;
}

// Clears all three, so a lower request does not open a second dialog once the first is answered.
// The relink folder may stay, as both relink calls set it anew.
void DocumentDetail::clearPickRequests()
{
    accessRequest.set(std::nullopt);
    imageFolderRequest.set(std::nullopt);
    relinkRequest.set(std::nullopt);
}

std::string DocumentDetail::downloadingText(const std::string& displayName)
{
    return "Downloading \u201C" + displayName + "\u201D from iCloud\u2026";
}

}
