/*
 * Gathers library documents from several sources into one list without duplicates. A caller fills
 * the row returned by fresh() and then calls keep(), or hands a finished document to add(), which
 * does both. keep() looks for an earlier row with the same target or, failing that, the same path,
 * and either merges the new row's place into it or indexes the new row. Two further indexes over
 * the recent files answer when a pointer or path was last opened.
 */
#include <LibraryBrowser/DocumentCollector.h>

namespace ostrel {

namespace {

const char* const recentPlace = "Recent";

std::uint64_t targetHash(const LibraryDocument::Target& target)
{
    // The path is mixed in only when there is one, so a target without a path hashes by its id
    // alone.
    std::uint64_t value = mixedHash(target.id);
    if (!target.path.empty())
        value ^= std::hash<std::string>()(target.path) + 0x9e3779b97f4a7c15ULL + (value << 6) + (value >> 2);
    return value;
}

std::uint64_t pathHash(const std::string& path)
{
    return textHash(path);
}

}

DocumentCollector::DocumentCollector(const std::vector<RecentFile>& recents)
    : m_recents(recents)
{
    m_recentByPointer.reserve(recents.size());
    m_recentByPath.reserve(recents.size());
    for (std::size_t row = 0; row < recents.size(); ++row) {
        const RecentFile& recent = recents[row];
        std::uint64_t pointer = mixedHash(recent.pointerID);
        // The first row wins for a repeated pointer or path, so openedAt() reports the date of the
        // entry nearest the front of the list.
        if (!m_recentByPointer.find(pointer, [&](std::size_t other) { return recents[other].pointerID == recent.pointerID; }))
            m_recentByPointer.insert(pointer, row);
        std::uint64_t path = pathHash(recent.path);
        if (!m_recentByPath.find(path, [&](std::size_t other) { return recents[other].path == recent.path; }))
            m_recentByPath.insert(path, row);
    }
}

void DocumentCollector::reserve(std::size_t count)
{
    m_documents.reserve(count);
    m_indexByTarget.reserve(count);
    m_indexByPath.reserve(count);
}

void DocumentCollector::add(LibraryDocument&& document)
{
    fresh() = std::move(document);
    keep();
}

// The returned reference holds only until the next row is added or keep() drops the row. Call
// keep() before the next fresh(), because keep() looks at the last row alone.
LibraryDocument& DocumentCollector::fresh()
{
    return m_documents.emplace_back();
}

// Equal hashes are not enough: the row's real target or path is compared as well. byPath is filled
// only when the target was not found and a path was given, so keep() can reuse that hash for its
// insert.
std::optional<std::size_t> DocumentCollector::heldRow(const LibraryDocument::Target& target, std::uint64_t byTarget,
    const std::string* path, std::optional<std::uint64_t>& byPath) const
{
    std::optional<std::size_t> row
        = m_indexByTarget.find(byTarget, [&](std::size_t row) { return m_documents[row].target == target; });
    if (!row && path) {
        byPath = pathHash(*path);
        row = m_indexByPath.find(*byPath, [&](std::size_t row) { return m_documents[row].path && *m_documents[row].path == *path; });
    }
    return row;
}

bool DocumentCollector::holds(const LibraryDocument::Target& target, const std::string* path) const
{
    std::optional<std::uint64_t> byPath;
    return heldRow(target, targetHash(target), path, byPath).has_value();
}

void DocumentCollector::keep()
{
    // The new row is the last one and not indexed yet, so it never finds itself. Each key is
    // hashed once.
    const std::size_t added = m_documents.size() - 1;
    LibraryDocument& document = m_documents[added];
    const std::uint64_t byTarget = targetHash(document.target);
    std::optional<std::uint64_t> byPath;
    std::optional<std::size_t> row = heldRow(document.target, byTarget, document.path ? &*document.path : nullptr, byPath);

    if (row) {
        // Empty places are skipped rather than joined, so a place never begins or ends with ", ".
        if (document.place != recentPlace && !document.place.empty()) {
            std::string& place = m_documents[*row].place;
            // Joins places in order of arrival: "Alpha" followed by "Beta" becomes "Alpha, Beta".
            // Moving the text out is fine because the new row is dropped right after.
            if (place.find(document.place) == std::string::npos)
                place = place.empty() ? std::move(document.place) : place + ", " + document.place;
        }
        // The dropped row's target is not indexed, so a later document with that target can match
        // this row only through its path.
        m_documents.pop_back();
        return;
    }

    m_indexByTarget.insert(byTarget, added);
    // No row holds the path yet, or it would have been found above.
    if (byPath)
        m_indexByPath.insert(*byPath, added);
}

std::optional<LibraryDate> DocumentCollector::openedAt(const Uuid& pointer) const
{
    auto row = m_recentByPointer.find(mixedHash(pointer), [&](std::size_t other) { return m_recents[other].pointerID == pointer; });
    return row ? std::optional(m_recents[*row].openedAt) : std::nullopt;
}

std::optional<LibraryDate> DocumentCollector::openedAt(const std::string& path) const
{
    auto row = m_recentByPath.find(pathHash(path), [&](std::size_t other) { return m_recents[other].path == path; });
    return row ? std::optional(m_recents[*row].openedAt) : std::nullopt;
}

}
