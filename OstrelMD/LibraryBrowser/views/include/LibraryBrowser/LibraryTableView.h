#pragma once

#include <LibraryBrowser/DocumentCellParts.h>
#include <LibraryBrowser/LibraryListPipeline.h>
#include <LibraryBrowser/OpenedTimeLabels.h>
#include <LibraryBrowser/ThumbnailLoader.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace ostrel {

// The document list as a table: a search field over a GtkColumnView whose rows are made only as
// they scroll into view. Columns "Name", the place title, "Folder" and "Last Opened" sort
// through the pipeline; typing narrows the rows at once.
class LibraryTableView {
public:
    // `documents` gives the scope's documents each time the list is refreshed.
    LibraryTableView(LibraryListPipeline& pipeline, std::function<std::vector<LibraryDocument>()> documents);
    ~LibraryTableView();
    LibraryTableView(const LibraryTableView&) = delete;
    LibraryTableView& operator=(const LibraryTableView&) = delete;

    GtkWidget* widget() const { return m_root.get(); }
    GtkSearchEntry* searchEntry() const { return m_search; }
    GtkColumnView* table() const { return m_table; }

    // Evaluates the pipeline again and shows its rows.
    void refresh();
    // Shows rows already filtered, searched and sorted. The rows of documents still listed stay
    // and show what changed.
    void show(std::vector<LibraryDocument> rows);

    // What the list does when a row is opened (double click, Return), when the selected rows
    // change, for a row's context menu (the row clicked, the table and the click point; a click
    // beside the rows asks for none), and when a sort is chosen (instead of sorting through the
    // pipeline here).
    struct Interaction {
        std::function<void(const LibraryDocument&)> open;
        std::function<void(std::set<LibraryDocument::Target>)> picked;
        std::function<void(const LibraryDocument&, GtkWidget*, double, double)> menu;
        std::function<void(std::vector<SortComparator>)> sorted;
    };
    void setInteraction(Interaction interaction) { m_interaction = std::move(interaction); }
    // Selects exactly the rows of `targets`, without telling `picked`.
    void setPicked(const std::set<LibraryDocument::Target>& targets);
    void scrollTo(const LibraryDocument::Target& target);
    // "List with Previews" shows each document's picture beside its name, loaded only for rows
    // on screen; "List" shows a symbol. `thumbnails` must outlive the table.
    using Locate = std::function<std::optional<std::filesystem::path>(const LibraryDocument&)>;
    void setPreviews(bool previews, ThumbnailLoader* thumbnails = nullptr, Locate locate = {});
    bool previews() const { return m_previews; }
    // The labels beside each name and the location line of the "Folder" column; `parts` must
    // outlive the table. Without a location line the column shows the folder as text.
    void setCellParts(const DocumentCellParts* parts) { m_parts = parts; }
    const DocumentCellParts* cellParts() const { return m_parts; }
    // The second column's title follows the scope: "Place" or "Project".
    void setPlaceTitle(const std::string& title);
    const std::vector<LibraryDocument>& rows() const { return m_rows; }

    // Sorts by a column (0 name, 1 place, 2 folder, 3 last opened), as a header click does.
    void sortBy(int column, bool ascending);
    // The document shown at a position, in the order on screen.
    const LibraryDocument* shownAt(guint position) const;
    // The document of the row at a point of the table, if any.
    const LibraryDocument* rowAt(double x, double y) const;
    // Adds the row at a point to the selection, or takes it out when it is in, as Ctrl+click
    // does; false when no row is there.
    bool toggleRowAt(double x, double y);
    // Shift+F10 or the Menu key: the context menu of the row with the keyboard, as a right-click
    // on it would open it; false when no row has the keyboard.
    bool showMenuForFocusedRow();
    // The name of the table's controller for those keys.
    static constexpr const char* menuKeysName = "library.menu-keys";
    guint shownCount() const;
    const std::string& home() const;
    int compareRows(guint left, guint right, int column);
    // Fills the name cell of a row being shown.
    void bindName(void* cell, const LibraryDocument& document);

private:
    GtkListItem* itemAt(double x, double y) const;
    // The row item of a row's widget, or of one of its cells or their contents.
    static GtkListItem* itemAround(GtkWidget* widget, GtkWidget* table);
    // The Name column takes the room its names need at the table's width; the others give way.
    void scheduleFitColumns();
    void fitColumns();
    // The width the widest name cell wants, in pixels.
    int nameNeed() const;
    // The width the longest relative time of the Last Opened column needs.
    int openedNeed() const;
    // Shows a bound cell's document in it, changing only what changed.
    void fillCell(GtkListItem* item, int column);

    LibraryListPipeline& m_pipeline;
    std::function<std::vector<LibraryDocument>()> m_documents;
    std::vector<LibraryDocument> m_rows;
    // Each bound Last Opened cell's label with its row; before the widgets, which unbind as they go.
    OpenedTimeLabels m_lastOpened;
    GObjectPtr<GtkWidget> m_root;
    GtkSearchEntry* m_search = nullptr;
    GtkColumnView* m_table = nullptr;
    GObjectPtr<GListStore> m_store;
    std::vector<GtkColumnViewColumn*> m_columns;
    GObjectPtr<GtkSortListModel> m_sorted;
    Interaction m_interaction;
    bool m_settingPicked = false;
    GtkSelectionModel* m_selection = nullptr;
    GtkGesture* m_press = nullptr;
    GtkGesture* m_toggle = nullptr;
    GtkEventController* m_menuKeys = nullptr;
    bool m_previews = false;
    ThumbnailLoader* m_thumbnails = nullptr;
    Locate m_locate;
    const DocumentCellParts* m_parts = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    GtkAdjustment* m_width = nullptr;
    int m_fittedWidth = -1;
    int m_fittedNeed = -1;
    guint m_fitSource = 0;
    // The cells bound to a row now, each with its column.
    std::unordered_map<GtkListItem*, int> m_bound;
    SignalConnection m_searchChanged;
    SignalConnection m_widthChanged;
};

}
