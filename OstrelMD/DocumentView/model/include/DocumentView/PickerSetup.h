#pragma once

#include <DocumentView/DocumentDetail.h>

#include <filesystem>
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
    // Image folders: folders only; otherwise folders and markdown or text files.
    bool foldersOnly = false;
};

// None when nothing is asked for.
std::optional<PickerSetup> pickerSetup(const DocumentDetail& pane);

}
