#pragma once

#include <AppModel/LibraryDocument.h>
#include <ProjectKit/RecentFile.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

// The rows of one scope being gathered: each document once, at its first position, with the
// places of its later occurrences joined to its own.
class DocumentCollector {
public:
    // Opening dates come from the recents; the newest recent of a pointer or path wins.
    explicit DocumentCollector(const std::vector<RecentFile>& recents);

    // Room for about `count` rows, so a large library is not rehashed while it is gathered.
    void reserve(std::size_t count);
    void add(LibraryDocument document);

    std::optional<LibraryDate> openedAt(const Uuid& pointer) const;
    std::optional<LibraryDate> openedAt(const std::string& path) const;

    const std::vector<LibraryDocument>& documents() const { return m_documents; }
    std::vector<LibraryDocument> takeDocuments() { return std::move(m_documents); }

private:
    std::vector<LibraryDocument> m_documents;
    struct TargetHash {
        std::size_t operator()(const LibraryDocument::Target& target) const noexcept;
    };
    std::unordered_map<LibraryDocument::Target, std::size_t, TargetHash> m_indexByTarget;
    std::unordered_map<std::string, std::size_t> m_indexByPath;
    std::unordered_map<Uuid, LibraryDate> m_openedByPointer;
    std::unordered_map<std::string, LibraryDate> m_openedByPath;
};

}
