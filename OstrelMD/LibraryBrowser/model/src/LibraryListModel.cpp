/*
 * Keeps what one library list shows and tells its views when that changes. refresh() reads the
 * scope's documents into m_all, and reevaluate() derives m_filtered from them by the filters and
 * m_shown from that by search and sort. Changes of query or sort need only the second step, while
 * a new scope needs both. The view style lives in the shared settings, so it is not part of this
 * chain and is announced through the settings' observer.
 */
#include <LibraryBrowser/LibraryListModel.h>

#include <algorithm>

namespace ostrel {

namespace {

const char* const styleKey = "library.viewStyle";

}

std::string documentCountText(std::size_t count)
{
    return count == 1 ? "1 document" : std::to_string(count) + " documents";
}

LibraryListModel::LibraryListModel(LibrarySource& source, Settings& settings)
    : m_source(source)
    , m_settings(settings)
    , m_pipeline(source)
    , m_queries(source)
{
    // Another window may switch the style; every list follows.
    m_styleSubscription = m_settings.observe(styleKey, [this](std::string_view) { notify(); });
}

void LibraryListModel::setScope(const LibraryScope& scope)
{
    m_pipeline.scope = scope;
    refresh();
}

void LibraryListModel::setQuery(std::string query)
{
    // An unchanged text returns early, so it neither repeats the search nor raises the row
    // revision.
    if (query == m_pipeline.query)
        return;
    m_pipeline.query = std::move(query);
    reevaluate();
}

void LibraryListModel::setSortKey(SortKey key)
{
    m_pipeline.setSortKey(key);
    reevaluate();
}

void LibraryListModel::setSortOrder(std::vector<SortComparator> order)
{
    m_pipeline.sortOrder = std::move(order);
    reevaluate();
}

std::string LibraryListModel::styleRaw() const
{
    return m_settings.stringValue(styleKey, rawValue(LibraryViewStyle::cards));
}

LibraryViewStyle LibraryListModel::style() const
{
    // A stored value that names no known style falls back to cards.
    return libraryViewStyleFromRawValue(styleRaw()).value_or(LibraryViewStyle::cards);
}

void LibraryListModel::setStyle(LibraryViewStyle style)
{
    // The settings' listener notifies.
    m_settings.setString(styleKey, rawValue(style));
}

void LibraryListModel::refresh()
{
    // m_all is filled only here, so a change in the library appears in the list after a refresh(),
    // not after a new search or sort.
    m_all = m_queries.documents(m_pipeline.scope);
    reevaluate();
}

void LibraryListModel::reevaluate()
{
    auto filtered = m_pipeline.filtered(m_all);
    // A search or a sort, and most refreshes, leave the same documents in the same rows: the
    // index by target still holds then, for a library of thousands typed into key by key.
    bool sameRows = std::equal(filtered.begin(), filtered.end(), m_filtered.begin(), m_filtered.end(),
        [](const LibraryDocument& a, const LibraryDocument& b) { return a.target == b.target; });
    // The rows are replaced even when the targets match, as a name, date or state may have
    // changed. The index survives this because it stores row numbers and not addresses.
    m_filtered = std::move(filtered);
    m_shown = m_pipeline.sorted(m_pipeline.searched(m_filtered));
    if (!sameRows) {
        m_byTarget.clear();
        for (std::size_t row = 0; row < m_filtered.size(); ++row)
            m_byTarget.emplace(m_filtered[row].target, row);
    }
    ++m_rowsRevision;
    notify();
}

// Finds rows of m_filtered, including those the search hides. The returned pointer is good only
// until the next reevaluate() replaces that vector.
const LibraryDocument* LibraryListModel::document(const LibraryDocument::Target& target) const
{
    auto found = m_byTarget.find(target);
    return found == m_byTarget.end() ? nullptr : &m_filtered[found->second];
}

std::vector<LibraryDocument> LibraryListModel::documents(const std::vector<LibraryDocument::Target>& targets) const
{
    std::vector<LibraryDocument> result;
    for (const auto& target : targets) {
        if (const auto* found = document(target))
            result.push_back(*found);
    }
    return result;
}

std::string LibraryListModel::countText() const
{
    // The search does not change this count: with 10 filtered documents and 3 matches it still
    // reads "10 documents".
    return documentCountText(m_filtered.size());
}

LibraryListContent LibraryListModel::content() const
{
    // Tested before the search result, since an empty m_filtered makes m_shown empty too and would
    // otherwise be reported as a search without results.
    if (m_filtered.empty())
        return m_pipeline.scope.kind == LibraryScope::Kind::home ? LibraryListContent::homeEmpty : LibraryListContent::noDocuments;
    if (m_shown.empty())
        return LibraryListContent::noResults;
    return style() == LibraryViewStyle::cards ? LibraryListContent::cards : LibraryListContent::table;
}

std::string LibraryListModel::title() const
{
    return m_queries.title(m_pipeline.scope);
}

void LibraryListModel::setPicked(std::set<LibraryDocument::Target> picked)
{
    if (picked == m_picked)
        return;
    m_picked = std::move(picked);
    notify();
}

// A click inside the selection acts on the whole selection; a click outside it first makes the
// clicked row the selection. The result follows the order of the set, not of the rows, and leaves
// out picked targets that are no longer listed. An unknown target gives an empty result and keeps
// the selection.
std::vector<LibraryDocument> LibraryListModel::menuDocuments(const LibraryDocument::Target& clicked)
{
    if (!document(clicked))
        return {};
    if (!m_picked.contains(clicked))
        setPicked({ clicked });
    return documents(std::vector<LibraryDocument::Target>(m_picked.begin(), m_picked.end()));
}

// The pointer may be listed under its own id or as a file of a watched folder, which can be
// recognised only by its path. The first match in display order is picked and returned. A row
// hidden by the search is not found, and the selection then stays as it was.
std::optional<LibraryDocument::Target> LibraryListModel::reveal(const Uuid& pointer)
{
    std::optional<std::string> path;
    if (auto found = m_source.paths().find(pointer); found != m_source.paths().end())
        path = found->second;
    for (const auto& document : m_shown) {
        bool matches = document.target.kind == LibraryDocument::Target::Kind::pointer
            ? document.target.id == pointer
            : path && document.path && *document.path == *path;
        if (!matches)
            continue;
        setPicked({ document.target });
        return document.target;
    }
    return std::nullopt;
}

std::optional<std::size_t> LibraryListModel::shownIndex(const LibraryDocument::Target& target) const
{
    // A linear search, because m_byTarget holds rows of m_filtered and these differ from the rows
    // on screen after a search or sort.
    for (std::size_t row = 0; row < m_shown.size(); ++row) {
        if (m_shown[row].target == target)
            return row;
    }
    return std::nullopt;
}

void LibraryListModel::notify()
{
    // The value is a counter, so two notifications in a row carry different values.
    changed.set(changed.get() + 1);
}

}
