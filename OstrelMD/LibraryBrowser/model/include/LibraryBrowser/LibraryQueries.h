#pragma once

#include <MovedAndMissing/HomePaths.h>

#include <LibraryBrowser/LibraryScope.h>
#include <LibraryBrowser/LibrarySource.h>

#include <AppModel/LibraryDocument.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel {

// The browser's read-only questions about the library: what a scope lists, which scope a sidebar
// selection stands for, a tree node by id, a scope's title. Nothing here reads the disk.
class LibraryQueries {
public:
    explicit LibraryQueries(LibrarySource& source)
        : m_source(source)
    {
    }

    // Each document once, in display order; empty for a scope whose node or project is gone.
    std::vector<LibraryDocument> documents(const LibraryScope& scope) const;
    // None for a file node's id and for ids that match nothing.
    std::optional<LibraryScope> scope(const std::optional<Uuid>& selection) const;
    std::optional<TreeNode> node(const Uuid& id) const;
    std::string title(const LibraryScope& scope) const;

    // The documents that carry every label in `labels` (all of them when `labels` is empty).
    std::vector<LibraryDocument> documents(const std::vector<LibraryDocument>& documents, const std::set<Uuid>& labels) const;
    // A document's own pointer, or for a watched-folder file the pointer registered at its path.
    std::optional<Uuid> pointer(const LibraryDocument& document) const;

private:
    LibrarySource& m_source;
};

// The opening date, or the distant past for a document never opened.
LibraryDate sortDate(const LibraryDocument& document);

// The folder the table's "Folder" column shows and sorts by: the location of a GitHub file or a
// document without a path, else the file's folder written with "~".
std::string folderText(const LibraryDocument& document, const std::string& home);

}
