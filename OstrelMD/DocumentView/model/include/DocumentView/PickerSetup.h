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
    // A relink points the document at a markdown or text file; access and image folders are
    // granted through a folder.
    enum class Chooses { folder, file };
    Chooses chooses = Chooses::folder;
};

// None when nothing is asked for.
std::optional<PickerSetup> pickerSetup(const DocumentDetail& pane);

}
