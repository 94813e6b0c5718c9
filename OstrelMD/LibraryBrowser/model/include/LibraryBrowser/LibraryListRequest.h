#pragma once

#include <LibraryBrowser/DocumentMenu.h>

#include <PlatformKit/Uuid.h>
#include <ProjectKit/FileLocation.h>
#include <ProjectKit/TreeNode.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ostrel {

// What the document list asks its prompts and sheets to do; each carries what they need.
namespace listrequest {

// Preview the file in the application's own preview window.
struct QuickLook {
    std::filesystem::path file;

    friend bool operator==(const QuickLook&, const QuickLook&) = default;
};

// The export sheet, with the document already read, so a vanished file never reaches it.
struct Export {
    Uuid id;
    FileLocation location;
    // The file's text, decoded.
    std::string markdown;
    // The pointer as an uppercase UUID string.
    std::string identity;
    ExportFormat format = ExportFormat::markdown;

    friend bool operator==(const Export&, const Export&) = default;
};

// "Rename in Project": the node and the prompt's starting text.
struct RenameInProject {
    TreeNode node;
    std::string text;

    friend bool operator==(const RenameInProject&, const RenameInProject&) = default;
};

struct NewProject {
    Uuid id;
    std::string suggestedName;
    std::vector<Uuid> pointers;

    friend bool operator==(const NewProject&, const NewProject&) = default;
};

// Find a missing file.
struct Locate {
    Uuid pointer;
    std::string name;

    friend bool operator==(const Locate&, const Locate&) = default;
};

// Choose the pointer's file again; the chooser starts in `folder` when there is one.
struct Relink {
    Uuid pointer;
    std::optional<std::filesystem::path> folder;

    friend bool operator==(const Relink&, const Relink&) = default;
};

struct FileCommand {
    Uuid id;
    DocumentMenu::FileCommand kind = DocumentMenu::FileCommand::rename;
    Uuid pointer;
    // The file's name and the folder holding it.
    std::string name;
    std::filesystem::path folder;

    friend bool operator==(const FileCommand&, const FileCommand&) = default;
};

// Confirm, then remove the pointers from the library.
struct RemoveFromLibrary {
    DocumentMenu::Removal removal;

    friend bool operator==(const RemoveFromLibrary&, const RemoveFromLibrary&) = default;
};

}

using LibraryListRequest = std::variant<listrequest::QuickLook, listrequest::Export, listrequest::RenameInProject, listrequest::NewProject,
    listrequest::Locate, listrequest::Relink, listrequest::FileCommand, listrequest::RemoveFromLibrary>;

}
