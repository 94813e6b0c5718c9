#include <LibraryBrowser/DocumentCollector.h>

namespace ostrel {

namespace {

const char* const recentPlace = "Recent";

}

std::size_t DocumentCollector::TargetHash::operator()(const LibraryDocument::Target& target) const noexcept
{
    std::size_t value = std::hash<Uuid>()(target.id);
    if (!target.path.empty())
        value ^= std::hash<std::string>()(target.path) + 0x9e3779b97f4a7c15ULL + (value << 6) + (value >> 2);
    return value;
}

DocumentCollector::DocumentCollector(const std::vector<RecentFile>& recents)
{
    m_openedByPointer.reserve(recents.size());
    m_openedByPath.reserve(recents.size());
    for (const auto& recent : recents) {
        m_openedByPointer.try_emplace(recent.pointerID, recent.openedAt);
        m_openedByPath.try_emplace(recent.path, recent.openedAt);
    }
}

void DocumentCollector::reserve(std::size_t count)
{
    m_documents.reserve(count);
    m_indexByTarget.reserve(count);
    m_indexByPath.reserve(count);
}

void DocumentCollector::add(LibraryDocument document)
{
    std::optional<std::size_t> row;
    if (auto found = m_indexByTarget.find(document.target); found != m_indexByTarget.end())
        row = found->second;
    else if (document.path) {
        if (auto byPath = m_indexByPath.find(*document.path); byPath != m_indexByPath.end())
            row = byPath->second;
    }

    if (row) {
        // Empty places are skipped rather than joined, so a place never begins or ends with ", ".
        if (document.place == recentPlace || document.place.empty())
            return;
        std::string& place = m_documents[*row].place;
        if (place.find(document.place) != std::string::npos)
            return;
        place = place.empty() ? document.place : place + ", " + document.place;
        return;
    }

    m_indexByTarget.emplace(document.target, m_documents.size());
    if (document.path)
        m_indexByPath.emplace(*document.path, m_documents.size());
    m_documents.push_back(std::move(document));
}

std::optional<LibraryDate> DocumentCollector::openedAt(const Uuid& pointer) const
{
    auto found = m_openedByPointer.find(pointer);
    return found == m_openedByPointer.end() ? std::nullopt : std::optional(found->second);
}

std::optional<LibraryDate> DocumentCollector::openedAt(const std::string& path) const
{
    auto found = m_openedByPath.find(path);
    return found == m_openedByPath.end() ? std::nullopt : std::optional(found->second);
}

}
