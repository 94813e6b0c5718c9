#pragma once

#include <LibraryBrowser/LibraryQueries.h>
#include <LibraryBrowser/LibraryScope.h>

#include <AppModel/LibraryDocument.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel {

class TextCache;

// A column the list can sort by; text columns use the file-browser order of names.
enum class SortColumn { name, place, folder, opened };

struct SortComparator {
    SortColumn column = SortColumn::name;
    bool ascending = true;

    friend bool operator==(const SortComparator&, const SortComparator&) = default;
};

// What the sort menu offers.
enum class SortKey { name, place, opened };

struct SortChoice {
    SortKey key;
    std::string title;
};

// How the document list narrows and orders its scope's documents: a filter (labels, or one
// project in a label scope), a text search, then a stable sort. Filters live per scope for as long
// as the list does; nothing is stored on disk.
class LibraryListPipeline {
public:
    LibraryListPipeline(LibrarySource& source);
    ~LibraryListPipeline();

    LibraryScope scope;
    std::string query;
    std::vector<SortComparator> sortOrder { SortComparator {} };
    std::map<LibraryScope, std::set<Uuid>> labelFilters;
    std::map<Uuid, Uuid> projectFilters;

    // Each step keeps the order of its input.
    std::vector<LibraryDocument> filtered(const std::vector<LibraryDocument>& documents) const;
    std::vector<LibraryDocument> searched(const std::vector<LibraryDocument>& documents);
    std::vector<LibraryDocument> sorted(std::vector<LibraryDocument> documents);
    // The scope's documents through all three steps.
    std::vector<LibraryDocument> shown();
    // The same over documents already fetched.
    std::vector<LibraryDocument> shown(const std::vector<LibraryDocument>& documents);

    // Negative, zero or positive as `left` sorts before, with or after `right` by the column,
    // ascending.
    int compare(const LibraryDocument& left, const LibraryDocument& right, SortColumn column);
    const std::string& homeFolderPath() const { return m_source.homeFolderPath(); }

    SortKey sortKey() const;
    void setSortKey(SortKey key);
    // "Place" in a project, group or watched folder; "Project" elsewhere.
    std::string placeTitle() const;
    // The sort menu's entries in its order: "Name", the place title, "Last Opened".
    std::vector<SortChoice> sortChoices() const;

    std::set<Uuid> labelFilter() const;
    void setLabelFilter(std::set<Uuid> labels);
    std::optional<Uuid> projectFilter(const Uuid& label) const;
    void setProjectFilter(const Uuid& label, const std::optional<Uuid>& project);

    // The filter bar's text; none when no filter is set.
    std::optional<std::string> filterText() const;
    void clearFilters();

private:
    std::vector<std::size_t> filteredRows(const std::vector<LibraryDocument>& documents) const;
    bool matches(const LibraryDocument& document, const void* needle);
    void sortRows(const std::vector<LibraryDocument>& documents, std::vector<std::size_t>& rows);

    LibrarySource& m_source;
    LibraryQueries m_queries;
    std::unique_ptr<TextCache> m_text;
};

}
