#pragma once

#include <DocumentView/DocumentDetail.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ostrel {

// How the pane's one open panel is set up for the request it answers.
struct PickerSetup {
    DocumentDetail::PickRequest request;
    std::string message;
    // "Grant Access" or "Relink".
    std::string acceptLabel;
    // None: the panel's own choice.
    std::optional<std::filesystem::path> startFolder;
    // The item of startFolder the panel selects, where the folder asked for lies below one that may
    // not be listed: the panel opens above it and still proposes the way to it.
    std::optional<std::filesystem::path> proposed;
    // A relink points the document at a markdown or text file; access and image folders are
    // granted through a folder.
    enum class Chooses { folder, file };
    Chooses chooses = Chooses::folder;
};

// None when nothing is asked for.
std::optional<PickerSetup> pickerSetup(const DocumentDetail& pane);

// Whether the folder exists and listing it is refused (a missing folder is not refused).
bool listingRefused(const std::filesystem::path& folder);

// Where a folder panel meant for `folder` can open without failing to list it: `folder` itself,
// or the nearest folder above it that is not refused, proposing the item of it on the way down.
struct PanelPlace {
    std::filesystem::path folder;
    std::optional<std::filesystem::path> proposed;
    bool operator==(const PanelPlace&) const = default;
};
PanelPlace panelPlace(const std::filesystem::path& folder,
    const std::function<bool(const std::filesystem::path&)>& refused = listingRefused);

}
