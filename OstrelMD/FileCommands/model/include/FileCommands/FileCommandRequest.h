#pragma once

#include <PlatformKit/Uuid.h>

#include <filesystem>
#include <optional>
#include <string>

namespace ostrel {

// A request for one file or folder command, raised by the library, the folders tree or the File
// menu and taken by the window's FileCommandPrompts. Every request is new: two requests for the
// same item differ by `id`.
struct FileCommandRequest {
    struct Kind {
        enum class Case { newFolder, renameFolder, moveFolder, rename, move, duplicate, trash };

        Case kind = Case::rename;
        // The folder the three folder cases act on (for newFolder: the one to create in).
        std::optional<std::filesystem::path> folder;

        static Kind newFolder(std::filesystem::path in) { return { Case::newFolder, std::move(in) }; }
        static Kind renameFolder(std::filesystem::path folder) { return { Case::renameFolder, std::move(folder) }; }
        static Kind moveFolder(std::filesystem::path folder) { return { Case::moveFolder, std::move(folder) }; }
        static Kind rename() { return { Case::rename, std::nullopt }; }
        static Kind move() { return { Case::move, std::nullopt }; }
        static Kind duplicate() { return { Case::duplicate, std::nullopt }; }
        static Kind trash() { return { Case::trash, std::nullopt }; }

        friend bool operator==(const Kind&, const Kind&) = default;
    };

    Uuid id = Uuid::random();
    Kind kind;
    // The document a file command acts on; none for folder commands.
    std::optional<Uuid> pointer;
    // The name the prompts show.
    std::string name;
    // Where the item lies (for newFolder: where the folder is made); the move chooser opens here.
    std::optional<std::filesystem::path> folder;

    // A file command for the document at `path`.
    static FileCommandRequest forDocument(Kind kind, const Uuid& pointer, const std::filesystem::path& path);
    // A folder command for `folder` (newFolder: the folder to create in).
    static FileCommandRequest forFolder(Kind kind);

    friend bool operator==(const FileCommandRequest&, const FileCommandRequest&) = default;
};

}
