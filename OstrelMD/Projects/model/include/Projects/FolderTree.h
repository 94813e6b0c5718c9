#pragma once

#include <AppModel/LibraryDocument.h>

#include <PlatformKit/Uuid.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel {

class AppModel;

// The folders that hold the library's documents, for the Folders tab: only folders with
// documents appear, and a chain of folders without documents and with one subfolder each is
// merged into one row. An immutable value, built whole from the Home scope's documents.
struct FolderTree {
    struct Folder {
        // folderID(path): the same folder keeps its id across rebuilds and launches.
        Uuid id;
        // Absolute, without a trailing "/"; for a merged chain the deepest folder's.
        std::string path;
        // What the row shows: the path with "~" for top-level rows, the path below the parent
        // otherwise; long ones shortened to "first/…/last".
        std::string name;
        std::vector<Folder> folders;
        // The documents directly in this folder, by name.
        std::vector<LibraryDocument> files;
        // Documents here and below.
        int count = 0;
    };

    std::vector<Folder> roots;
    // Documents directly in the common folder when that folder is not a row (it is the home
    // folder, one of its ancestors, or "/").
    std::vector<LibraryDocument> files;
    // The common folder's id while `files` is not empty.
    std::optional<Uuid> filesFolder;
    // Every folder id the tree uses, with its path.
    std::unordered_map<Uuid, std::string> paths;

    FolderTree() = default;
    // Documents of GitHub, without a path or with a relative one are left out. `home` is
    // absolute, without a trailing "/". Never fails.
    FolderTree(const std::vector<LibraryDocument>& documents, const std::string& home);

    // A UUID from the SHA-256 of "ostrelmd-folder:" + path, with the version 5 and RFC 4122
    // variant bits set; differs for paths that differ in any byte.
    static Uuid folderID(std::string_view path);
    // "first/…/last" for names of four or more "/"-separated parts; others unchanged.
    static std::string shortened(std::string_view name);

    // Installs the builder of the model's folder-tree cache: the Home documents and the home
    // folder of this account.
    static void install(AppModel& model);
};

}
