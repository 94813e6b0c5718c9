#pragma once

#include <LibraryBrowser/LibraryListPipeline.h>
#include <LibraryBrowser/LibraryQueries.h>
#include <LibraryBrowser/LibraryScope.h>
#include <LibraryBrowser/LibraryViewStyle.h>

#include <AppModel/LibraryDocument.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/Subscription.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel {

// What the list's content area shows.
enum class LibraryListContent {
    // Home with nothing to list: the Open / Add Folder start screen.
    homeEmpty,
    // Any other scope with nothing to list: "No Documents".
    noDocuments,
    // Documents are listed but the search hides all of them.
    noResults,
    cards,
    table,
};

// The state of one window's document list: its scope, the search text, the sort and the filters
// (through the pipeline), the picked documents and the view style, and the documents they give.
// `refresh()` evaluates the pipeline; the view reads the results and is told through `changed`.
// Main thread only; the source and settings outlive it.
class LibraryListModel {
public:
    LibraryListModel(LibrarySource& source, Settings& settings);

    LibraryListPipeline& pipeline() { return m_pipeline; }
    LibraryQueries& queries() { return m_queries; }
    const LibraryScope& scope() const { return m_pipeline.scope; }
    void setScope(const LibraryScope& scope);
    const std::string& query() const { return m_pipeline.query; }
    void setQuery(std::string query);
    void setSortKey(SortKey key);
    void setSortOrder(std::vector<SortComparator> order);

    // "library.viewStyle" as stored, "cards" when unset; shared by every window.
    std::string styleRaw() const;
    // An unknown stored value shows cards.
    LibraryViewStyle style() const;
    void setStyle(LibraryViewStyle style);

    // Reads the scope's documents again and evaluates filters, search and sort; notifies
    // `changed`. For a new scope and after library changes.
    void refresh();
    // Filters, searches and sorts the documents last read; for changes of the query, the sort
    // or the filters, so typing does not walk the library again.
    void reevaluate();
    // After the label and project filters, before the search.
    const std::vector<LibraryDocument>& filtered() const { return m_filtered; }
    // Filtered, searched and sorted: what the cards or the table show, in order.
    const std::vector<LibraryDocument>& shown() const { return m_shown; }
    // Raised by every refresh, so a view re-lists its rows only when they may differ.
    std::uint64_t rowsRevision() const { return m_rowsRevision; }
    // Any filtered document by its target, also one the search hides.
    const LibraryDocument* document(const LibraryDocument::Target& target) const;
    // Documents of `targets` that are still filtered, in the order given; others are left out.
    std::vector<LibraryDocument> documents(const std::vector<LibraryDocument::Target>& targets) const;

    // "1 document", else "N documents", counting the filtered documents.
    std::string countText() const;
    LibraryListContent content() const;
    std::string title() const;

    const std::set<LibraryDocument::Target>& picked() const { return m_picked; }
    void setPicked(std::set<LibraryDocument::Target> picked);
    // The documents a row's context menu acts on: every picked document when the clicked one is
    // picked, else the clicked one alone, which then becomes the only picked one. A target no
    // longer listed gives none and changes nothing.
    std::vector<LibraryDocument> menuDocuments(const LibraryDocument::Target& clicked);

    // The first shown document that stands for `pointer` (its own target, or a watched-folder
    // file at the pointer's path); it becomes the only picked one. None: nothing changes.
    std::optional<LibraryDocument::Target> reveal(const Uuid& pointer);
    // The position of a target among the shown documents.
    std::optional<std::size_t> shownIndex(const LibraryDocument::Target& target) const;

    // Told after every refresh and every change of the picked documents or the style.
    Observable<int> changed { 0, NotifyOn::everyWrite };

private:
    void notify();

    LibrarySource& m_source;
    Settings& m_settings;
    LibraryListPipeline m_pipeline;
    LibraryQueries m_queries;
    std::vector<LibraryDocument> m_all;
    std::vector<LibraryDocument> m_filtered;
    std::vector<LibraryDocument> m_shown;
    std::map<LibraryDocument::Target, std::size_t> m_byTarget;
    std::set<LibraryDocument::Target> m_picked;
    std::uint64_t m_rowsRevision = 0;
    Subscription m_styleSubscription;
};

// The count text for `count` documents.
std::string documentCountText(std::size_t count);

}
