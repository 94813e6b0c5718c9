#pragma once

#include <PlatformKit/Uuid.h>
#include <ProjectKit/LibraryDate.h>
#include <ProjectKit/PointerState.h>

#include <compare>
#include <optional>
#include <string>

namespace ostrel {

// One document as the library lists show it.
struct LibraryDocument {
    // The identity of a listed document: a document pointer, or a file inside a watched folder
    // (the folder's pointer and the file's path relative to it), which has no pointer of its own.
    struct Target {
        enum class Kind { pointer, folderFile };

        Kind kind = Kind::pointer;
        // The document's pointer, or the watched folder's.
        Uuid id;
        // Relative to the watched folder; empty for a pointer.
        std::string path;

        static Target pointer(const Uuid& pointer) { return { Kind::pointer, pointer, {} }; }
        static Target folderFile(const Uuid& folder, std::string path) { return { Kind::folderFile, folder, std::move(path) }; }

        friend auto operator<=>(const Target&, const Target&) = default;
    };

    Target target;
    // The display name.
    std::string name;
    // Where the document sits within the listed scope.
    std::string place;
    // The name of the folder holding the file; for a GitHub file "owner/repo".
    std::string location;
    // The absolute path on this device; none for GitHub files and unknown paths.
    std::optional<std::string> path;
    std::optional<PointerState> state;
    std::optional<LibraryDate> openedAt;
    // A file of a GitHub repository.
    bool remote = false;

    friend bool operator==(const LibraryDocument&, const LibraryDocument&) = default;
};

}
