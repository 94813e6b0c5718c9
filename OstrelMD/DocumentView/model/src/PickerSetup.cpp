#include <DocumentView/PickerSetup.h>

#include <PlatformKit/FileDisplayText.h>

namespace ostrel {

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
        setup.startFolder = access->parent_path();
        setup.message = "Choose the folder that holds " + fileDisplayText(access->filename().string())
            + ", so Ostrel MD can open it and the files beside it.";
    } else if (const auto& folder = pane.imageFolderRequest.get()) {
        setup.startFolder = *folder;
    } else if (const auto& folder = pane.relinkFolder.get()) {
        setup.startFolder = *folder;
    }
    if (!pane.accessRequest.get())
        setup.message = pane.relinkRequest.get() ? "Choose the file to relink it." : "Choose the folder that holds this document's images.";
    return setup;
}

}
