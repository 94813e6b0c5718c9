#pragma once

#include <PlatformKit/Uuid.h>

#include <filesystem>
#include <optional>

namespace ostrel {

// How a folder joins a project: one watched-folder row, or a file entry per markdown file.
enum class FolderAddMode { watch, files };

// A folder waiting for the add-folder sheet.
struct AddFolderRequest {
    // Where the folder goes: a project and optionally a group in it.
    struct Place {
        Uuid project;
        std::optional<Uuid> parent;
        friend bool operator==(const Place&, const Place&) = default;
    };

    // Fresh per request: the identity of the sheet's presentation.
    Uuid id;
    std::filesystem::path url;
    // None: the user picks the project in the sheet (the folder goes to its top level).
    std::optional<Place> place;
    // The project to preselect when there is no place.
    std::optional<Uuid> suggested;

    friend bool operator==(const AddFolderRequest&, const AddFolderRequest&) = default;
};

}
