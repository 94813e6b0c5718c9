/*
 * Reduces a list of library documents to the rows to display: filters first, then the search text,
 * then the sort. The work is done on row numbers into the caller's vector, and pick() turns the
 * surviving numbers into documents. The stages can be run one by one through filtered(),
 * searched() and sorted(), or together through shown(). Filters are remembered per scope or per
 * label, so changing scope brings back the ones set there. Search and sort share one TextCache,
 * which prepares the texts they compare.
 */
#include <LibraryBrowser/LibraryListPipeline.h>

#include "TextCache.h"

#include <algorithm>
#include <unordered_set>

namespace ostrel {

namespace {

bool isLabel(const LibraryScope& scope)
{
    return scope.kind == LibraryScope::Kind::label;
}

std::vector<LibraryDocument> pick(const std::vector<LibraryDocument>& documents, const std::vector<std::size_t>& rows)
{
    std::vector<LibraryDocument> result;
    result.reserve(rows.size());
    for (auto row : rows)
        result.push_back(documents[row]);
    return result;
}

// The files of one watched folder share its id, so the path is mixed in to spread them over the
// buckets. The kind is not hashed; the set's equality test settles any collision.
struct TargetHash {
    std::size_t operator()(const LibraryDocument::Target& target) const noexcept
    {
        return std::hash<Uuid>()(target.id) ^ (std::hash<std::string>()(target.path) << 1);
    }
};

}

LibraryListPipeline::LibraryListPipeline(LibrarySource& source)
    : m_source(source)
    , m_queries(source)
    , m_text(std::make_unique<TextCache>())
{
}

// Defined here, where TextCache is a complete type, as deleting it through the unique_ptr
// requires.
LibraryListPipeline::~LibraryListPipeline() = default;

// Returns the rows that pass the filters, in their original order. In a label scope a project
// filter takes precedence and returns early, so the scope's label filter is not applied on top of
// it. In other cases a document must carry all the chosen labels, and one that has no pointer
// cannot carry any.
std::vector<std::size_t> LibraryListPipeline::filteredRows(const std::vector<LibraryDocument>& documents) const
{
    std::vector<std::size_t> rows;
    if (isLabel(scope)) {
        if (auto project = projectFilters.find(scope.id); project != projectFilters.end()) {
            // The project is listed once per evaluation and looked up by target, never walked per row.
            std::unordered_set<LibraryDocument::Target, TargetHash> targets;
            for (auto& document : m_queries.documents(LibraryScope::forProject(project->second)))
                targets.insert(std::move(document.target));
            for (std::size_t row = 0; row < documents.size(); ++row) {
                if (targets.contains(documents[row].target))
                    rows.push_back(row);
            }
            return rows;
        }
    }
    std::set<Uuid> chosen = labelFilter();
    for (std::size_t row = 0; row < documents.size(); ++row) {
        // No chosen labels means no filter, so the row is kept without looking up its pointer.
        if (chosen.empty()) {
            rows.push_back(row);
            continue;
        }
        auto pointer = m_queries.pointer(documents[row]);
        if (!pointer)
            continue;
        auto carried = m_source.libraryLabels(*pointer);
        // std::includes needs both ranges in the same sorted order. With A and B chosen, a
        // document carrying A, B and C stays and one carrying only A goes.
        if (std::includes(carried.begin(), carried.end(), chosen.begin(), chosen.end()))
            rows.push_back(row);
    }
    return rows;
}

std::vector<LibraryDocument> LibraryListPipeline::filtered(const std::vector<LibraryDocument>& documents) const
{
    return pick(documents, filteredRows(documents));
}

// The prepared argument must point to a TextCache::Needle, as the cast cannot check it. Both
// callers build one needle and reuse it for all rows, so the query is prepared once per search.
bool LibraryListPipeline::matches(const LibraryDocument& document, const void* prepared)
{
    const auto& needle = *static_cast<const TextCache::Needle*>(prepared);
    if (m_text->contains(document.name, needle) || m_text->contains(document.place, needle) || m_text->contains(document.location, needle))
        return true;
    // Labels are looked up only when the row's own texts did not match.
    auto pointer = m_queries.pointer(document);
    if (!pointer)
        return false;
    for (const auto& name : m_source.shownLabelNames(*pointer)) {
        if (m_text->contains(name, needle))
            return true;
    }
    return false;
}

std::vector<LibraryDocument> LibraryListPipeline::searched(const std::vector<LibraryDocument>& documents)
{
    std::string trimmed = trimmedQuery(query);
    // A query that is empty after trimming is no search, so the documents come back unchanged.
    if (trimmed.empty())
        return documents;
    auto needle = m_text->needle(trimmed);
    std::vector<LibraryDocument> kept;
    for (const auto& document : documents) {
        if (matches(document, &needle))
            kept.push_back(document);
    }
    return kept;
}

// Reorders the row numbers by the comparators in sortOrder, the first one deciding and the later
// ones breaking ties. Fewer than two rows, or no comparator, leave the order as it is.
void LibraryListPipeline::sortRows(const std::vector<LibraryDocument>& documents, std::vector<std::size_t>& rows)
{
    if (sortOrder.empty() || rows.size() < 2)
        return;
    // One key per row and comparator, computed before sorting so each comparison is a byte or
    // date comparison.
    struct Keys {
        std::vector<const std::string*> text;
        std::vector<LibraryDate> dates;
    };
    std::vector<Keys> keys(sortOrder.size());
    const std::string& home = m_source.homeFolderPath();
    for (std::size_t level = 0; level < sortOrder.size(); ++level) {
        Keys& levelKeys = keys[level];
        if (sortOrder[level].column == SortColumn::opened) {
            // The key vectors are indexed by document row and not by position in rows, so they
            // span all documents although only the rows in play are filled.
            levelKeys.dates.resize(documents.size());
            for (auto row : rows)
                levelKeys.dates[row] = sortDate(documents[row]);
            continue;
        }
        // The entries point to strings that the cache holds, which therefore have to stay in place
        // until the sort ends.
        levelKeys.text.resize(documents.size());
        for (auto row : rows) {
            const LibraryDocument& document = documents[row];
            switch (sortOrder[level].column) {
            case SortColumn::name:
                levelKeys.text[row] = &m_text->sortKey(document.name);
                break;
            case SortColumn::place:
                levelKeys.text[row] = &m_text->sortKey(document.place);
                break;
            case SortColumn::folder:
                levelKeys.text[row] = &m_text->sortKey(folderText(document, home));
                break;
            // Dates were handled before the switch; the case is here so that each column is named.
            case SortColumn::opened:
                break;
            }
        }
    }
    // The sort is stable and a descending column swaps only unequal rows, so ties keep their
    // incoming order in both directions. By opened descending, documents dated 5, none and 9 come
    // out as 9, 5, none.
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t left, std::size_t right) {
        for (std::size_t level = 0; level < sortOrder.size(); ++level) {
            const Keys& levelKeys = keys[level];
            int order;
            if (sortOrder[level].column == SortColumn::opened) {
                auto a = levelKeys.dates[left];
                auto b = levelKeys.dates[right];
                order = a < b ? -1 : (b < a ? 1 : 0);
            } else
                order = levelKeys.text[left]->compare(*levelKeys.text[right]);
            if (order != 0)
                return sortOrder[level].ascending ? order < 0 : order > 0;
        }
        return false;
    });
}

std::vector<LibraryDocument> LibraryListPipeline::sorted(std::vector<LibraryDocument> documents)
{
    // Starts as 0, 1, 2 and so on; sorting moves these numbers, and each document is copied once,
    // in pick().
    std::vector<std::size_t> rows(documents.size());
    for (std::size_t row = 0; row < rows.size(); ++row)
        rows[row] = row;
    sortRows(documents, rows);
    return pick(documents, rows);
}

std::vector<LibraryDocument> LibraryListPipeline::shown()
{
    return shown(m_queries.documents(scope));
}

// Gives the same rows as filtered(), searched() and sorted() in turn, but passes one list of row
// numbers through the stages, so documents that drop out are never copied.
std::vector<LibraryDocument> LibraryListPipeline::shown(const std::vector<LibraryDocument>& documents)
{
    std::vector<std::size_t> rows = filteredRows(documents);
    std::string trimmed = trimmedQuery(query);
    if (!trimmed.empty()) {
        auto needle = m_text->needle(trimmed);
        std::erase_if(rows, [&](std::size_t row) { return !matches(documents[row], &needle); });
    }
    sortRows(documents, rows);
    return pick(documents, rows);
}

// A three-way comparison by one column: negative, zero or positive. It knows nothing of the
// ascending flag, so a descending order has to be applied by the caller.
int LibraryListPipeline::compare(const LibraryDocument& left, const LibraryDocument& right, SortColumn column)
{
    switch (column) {
    case SortColumn::name:
        return m_text->sortKey(left.name).compare(m_text->sortKey(right.name));
    case SortColumn::place:
        return m_text->sortKey(left.place).compare(m_text->sortKey(right.place));
    case SortColumn::folder: {
        const std::string& home = m_source.homeFolderPath();
        std::string leftKey = m_text->sortKey(folderText(left, home));
        return leftKey.compare(m_text->sortKey(folderText(right, home)));
    }
    case SortColumn::opened: {
        auto a = sortDate(left);
        auto b = sortDate(right);
        return a < b ? -1 : (b < a ? 1 : 0);
    }
    }
    return 0;
}

// Reports the first comparator as a menu choice. The folder column has no choice of its own and is
// reported as name, as is an empty order.
SortKey LibraryListPipeline::sortKey() const
{
    if (sortOrder.empty())
        return SortKey::name;
    switch (sortOrder.front().column) {
    case SortColumn::place:
        return SortKey::place;
    case SortColumn::opened:
        return SortKey::opened;
    case SortColumn::name:
    case SortColumn::folder:
        break;
    }
    return SortKey::name;
}

// Replaces the whole order with one comparator, so secondary columns set earlier are dropped and
// ties fall back to the incoming order.
void LibraryListPipeline::setSortKey(SortKey key)
{
    switch (key) {
    case SortKey::name:
        sortOrder = { { SortColumn::name, true } };
        break;
    case SortKey::place:
        sortOrder = { { SortColumn::place, true } };
        break;
    case SortKey::opened:
        // Newest first, never-opened documents last.
        sortOrder = { { SortColumn::opened, false } };
        break;
    }
}

// Inside a project, group or watched folder the place text starts below the scope. The other
// scopes draw on the whole library, where it starts with the project's name, hence the other
// heading.
std::string LibraryListPipeline::placeTitle() const
{
    switch (scope.kind) {
    case LibraryScope::Kind::project:
    case LibraryScope::Kind::group:
    case LibraryScope::Kind::watchedFolder:
        return "Place";
    case LibraryScope::Kind::home:
    case LibraryScope::Kind::folder:
    case LibraryScope::Kind::label:
        break;
    }
    return "Project";
}

std::vector<SortChoice> LibraryListPipeline::sortChoices() const
{
    return { { SortKey::name, "Name" }, { SortKey::place, placeTitle() }, { SortKey::opened, "Last Opened" } };
}

// Returns a copy for the current scope; a scope without an entry gives an empty set, which
// filteredRows() reads as no filter.
std::set<Uuid> LibraryListPipeline::labelFilter() const
{
    auto found = labelFilters.find(scope);
    return found == labelFilters.end() ? std::set<Uuid> {} : found->second;
}

void LibraryListPipeline::setLabelFilter(std::set<Uuid> labels)
{
    labelFilters[scope] = std::move(labels);
}

std::optional<Uuid> LibraryListPipeline::projectFilter(const Uuid& label) const
{
    auto found = projectFilters.find(label);
    return found == projectFilters.end() ? std::nullopt : std::optional(found->second);
}

// An empty project removes the entry, because filteredRows() treats an existing entry as an active
// filter.
void LibraryListPipeline::setProjectFilter(const Uuid& label, const std::optional<Uuid>& project)
{
    if (project)
        projectFilters[label] = *project;
    else
        projectFilters.erase(label);
}

// Describes the active filter with the same precedence as filteredRows(): in a label scope the
// project filter comes first and hides the label names. A project that the source does not list is
// called "Project".
std::optional<std::string> LibraryListPipeline::filterText() const
{
    if (isLabel(scope)) {
        if (auto project = projectFilter(scope.id)) {
            std::string name = "Project";
            for (const auto& summary : m_source.projects()) {
                if (summary.id == *project) {
                    name = summary.name;
                    break;
                }
            }
            return "In \u201C" + name + "\u201D";
        }
    }
    std::set<Uuid> chosen = labelFilter();
    std::string names;
    std::size_t count = 0;
    // Walking the source's labels, not the chosen set, puts the names in the library's order, as
    // in "Filtered by Draft, Urgent". A chosen label that is not listed adds no name.
    for (const auto& label : m_source.labels()) {
        if (!chosen.contains(label.id))
            continue;
        if (count++)
            names += ", ";
        names += label.name;
    }
    if (!count)
        return std::nullopt;
    return "Filtered by " + names;
}

// Clears the current scope only. A label scope can hold both kinds of filter, so both entries are
// removed.
void LibraryListPipeline::clearFilters()
{
    if (isLabel(scope))
        projectFilters.erase(scope.id);
    labelFilters.erase(scope);
}

}
