/*
 * Works out how a file or folder panel should open for the request a document pane has pending:
 * what it chooses, where it starts, and its wording. A folder that refuses listing is replaced by
 * an ancestor, and the refused folder below it is kept as the proposal.
 */
#include <DocumentView/PickerSetup.h>

#include <PlatformKit/FileDisplayText.h>

#include <system_error>

namespace ostrel {

bool listingRefused(const std::filesystem::path& folder)
{
    // The error code keeps a refusal from being thrown. Other errors, such as a missing folder,
    // don't count as refused.
    std::error_code error;
    std::filesystem::directory_iterator listing(folder, error);
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

// Climbs until a folder isn't refused or the root is reached. If /a/b/c and /a/b are refused but
// /a is not, the panel opens at /a and proposes /a/b, the last folder refused.
PanelPlace panelPlace(const std::filesystem::path& folder, const std::function<bool(const std::filesystem::path&)>& refused)
{
    PanelPlace place { folder, std::nullopt };
    while (refused(place.folder) && place.folder.has_relative_path()) {
        place.proposed = place.folder;
        place.folder = place.folder.parent_path();
    }
    return place;
}

std::optional<PickerSetup> pickerSetup(const DocumentDetail& pane)
{
    auto request = pane.pickRequest();
    if (!request)
        return std::nullopt;
    PickerSetup setup;
    setup.request = *request;
    setup.acceptLabel = pane.relinkRequest.get() ? "Relink" : "Grant Access";
    if (request->kind == DocumentDetail::PickRequest::Kind::relink)
        setup.chooses = PickerSetup::Chooses::file;
    if (const auto& access = pane.accessRequest.get()) {
        // The panel would greet a folder it cannot list with an error: it opens above it.
        auto place = panelPlace(access->parent_path());
        setup.startFolder = place.folder;
        setup.proposed = place.proposed;
        setup.message = "Choose the folder that holds " + fileDisplayText(access->filename().string())
            + ", so Ostrel MD can open it and the files beside it.";
    } else if (const auto& folder = pane.imageFolderRequest.get()) {
        setup.startFolder = *folder;
    } else if (const auto& folder = pane.relinkFolder.get()) {
        setup.startFolder = *folder;
    }
    // An access request already has a message that names its file, which this must not overwrite.
    if (!pane.accessRequest.get())
        setup.message = pane.relinkRequest.get() ? "Choose the file to relink it." : "Choose the folder that holds this document's images.";
    return setup;
}

}
