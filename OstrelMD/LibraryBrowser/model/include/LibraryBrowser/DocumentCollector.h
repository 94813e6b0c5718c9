#pragma once

#include <LibraryBrowser/RowIndex.h>

#include <AppModel/LibraryDocument.h>
#include <ProjectKit/RecentFile.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// The rows of one scope being gathered: each document once, at its first position, with the
// places of its later occurrences joined to its own.
class DocumentCollector {
public:
    // Opening dates come from the recents (which must outlive the collector); the newest recent
    // of a pointer or path wins.
    explicit DocumentCollector(const std::vector<RecentFile>& recents);

    // Room for about `count` rows, so a large library is not rehashed while it is gathered.
    void reserve(std::size_t count);
    void add(LibraryDocument&& document);
    // A blank row at the end of the list to fill in place, then pass to keep(): Home gathers
    // every document of the library, and moving each finished row in costs as much as filling it.
    LibraryDocument& fresh();
    // Keeps the row from fresh() as add() would, or drops it when another row holds its
    // document.
    void keep();
    // Whether a row holds the document of `target`, or failing that the file at `path`.
    bool holds(const LibraryDocument::Target& target, const std::string* path) const;

    std::optional<LibraryDate> openedAt(const Uuid& pointer) const;
    std::optional<LibraryDate> openedAt(const std::string& path) const;

    const std::vector<LibraryDocument>& documents() const { return m_documents; }
    std::vector<LibraryDocument> takeDocuments() { return std::move(m_documents); }

private:
    std::optional<std::size_t> heldRow(const LibraryDocument::Target& target, std::uint64_t byTarget, const std::string* path,
        std::optional<std::uint64_t>& byPath) const;

    std::vector<LibraryDocument> m_documents;
    // Rows by target and by path, pointing into `m_documents` rather than copying its keys:
    // Home gathers every document of the library on each evaluation.
    RowIndex m_indexByTarget;
    RowIndex m_indexByPath;
    const std::vector<RecentFile>& m_recents;
    RowIndex m_recentByPointer;
    RowIndex m_recentByPath;
};

}
