#include <LibraryBrowser/LibraryTableView.h>

#include <LibraryBrowser/DocumentPicture.h>
#include <LibraryBrowser/LibraryQueries.h>
#include <LibraryBrowser/OpenedText.h>
#include <LibraryBrowser/StatusMarkView.h>
#include <LibraryBrowser/TableColumnWidths.h>

#include <AppModel/ListChanges.h>

#include "DocumentRowItem.h"
#include "ItemWidgetNames.h"

#include <PlatformKit/Outcome.h>

#include <algorithm>
#include <utility>

namespace ostrel {

namespace {

using RowItem = DocumentRowItem;

struct ColumnBinding {
    LibraryTableView* view;
    int column;
};

std::string lastOpenedText(const LibraryDocument& document, Date now)
{
    std::optional<Date> opened;
    if (document.openedAt)
        opened = Date(*document.openedAt);
    return openedText(opened, now);
}

std::string cellText(const LibraryDocument& document, int column, const std::string& home)
{
    switch (column) {
    case 0:
        return document.name;
    case 1:
        return document.place;
    case 2:
        return folderText(document, home);
    default:
        return lastOpenedText(document, std::chrono::system_clock::now());
    }
}

// The name column's cell: the picture (with previews) or the symbol (without), then the name with
// its labels (dots in a row, chips under it with previews) and its state mark.
struct NameCell {
    GtkWidget* box;
    DocumentPicture picture;
    GtkWidget* symbol;
    GtkWidget* label;
    GtkWidget* dots = nullptr;
    GtkWidget* mark = nullptr;
    GtkWidget* chips = nullptr;
    // Stops the picture load of the document last bound to this cell.
    std::optional<std::stop_source> loading;
    // What the cell shows now: the document, with or without its picture, and its labels' key.
    std::optional<LibraryDocument> shown;
    bool shownWithPreview = false;
    std::optional<std::string> labelsKey;
};

// The document the Folder cell's location line was made for.
struct FolderCell {
    std::optional<LibraryDocument> shown;
};

constexpr int previewWidth = 36;

constexpr int folderColumn = 2;
constexpr int lastOpenedColumn = 3;
// Beside a name: the cell's padding, and its state mark and label dots.
constexpr int nameCellRoom = 48;
// The cell's padding around a Last Opened text.
constexpr int openedCellRoom = 24;
// How many of the longest names are measured for the Name column's width.
constexpr std::size_t measuredNames = 12;
// A row of the table shows at most three chips; a card two.
constexpr std::size_t rowLabelLimit = 3;

GtkWidget* cellSlot()
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_visible(box, FALSE);
    return box;
}

// Set on each cell's content: the list item it shows.
constexpr const char* rowItemKey = "ostrel-row-item";

void setupCell(GtkSignalListItemFactory*, GtkListItem* item, gpointer column)
{
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // A relative time cut in its middle reads as another time: one a person narrows loses its end.
    // A name is read from its start: cut, it wraps at its words onto a second line and loses its end.
    const bool fromStart = GPOINTER_TO_INT(column) == lastOpenedColumn || GPOINTER_TO_INT(column) == 0;
    gtk_label_set_ellipsize(GTK_LABEL(label), fromStart ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_MIDDLE);
    if (GPOINTER_TO_INT(column) == 0) {
        gtk_label_set_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
        gtk_label_set_lines(GTK_LABEL(label), 2);
        // Its natural width is the whole name on one line: measured for a row's height, as a box
        // beside a preview measures it, a wrapping label asks for the least width that fits that
        // height, and a short name broke in two with the whole column to spare.
        gtk_label_set_natural_wrap_mode(GTK_LABEL(label), GTK_NATURAL_WRAP_NONE);
        // A name is a file's: a break inside one of its words adds no hyphen that is not in it.
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
        gtk_label_set_attributes(GTK_LABEL(label), attributes);
        pango_attr_list_unref(attributes);
    }
    if (GPOINTER_TO_INT(column) == folderColumn) {
        // The folder as text, or the location line in its place.
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_box_append(GTK_BOX(box), label);
        GtkWidget* line = cellSlot();
        gtk_widget_add_css_class(line, "library-location");
        gtk_box_append(GTK_BOX(box), line);
        g_object_set_data_full(G_OBJECT(item), "folder-cell", new FolderCell, +[](gpointer data) { delete static_cast<FolderCell*>(data); });
        gtk_list_item_set_child(item, box);
        return;
    }
    if (GPOINTER_TO_INT(column) != 0) {
        gtk_widget_add_css_class(label, "dim-label");
        gtk_list_item_set_child(item, label);
        return;
    }
    auto* cell = new NameCell { gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6), DocumentPicture::make(previewWidth, previewWidth * 4 / 3),
        gtk_image_new(), label, nullptr, nullptr, nullptr, std::nullopt };
    gtk_widget_set_margin_top(cell->picture.frame, 2);
    gtk_widget_set_margin_bottom(cell->picture.frame, 2);
    gtk_widget_add_css_class(cell->symbol, "dim-label");
    gtk_accessible_update_property(GTK_ACCESSIBLE(cell->symbol), GTK_ACCESSIBLE_PROPERTY_LABEL, "", -1);
    gtk_box_append(GTK_BOX(cell->box), cell->picture.frame);
    gtk_box_append(GTK_BOX(cell->box), cell->symbol);
    GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
    gtk_widget_set_valign(text, GTK_ALIGN_CENTER);
    GtkWidget* title = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_append(GTK_BOX(title), label);
    cell->dots = cellSlot();
    gtk_box_append(GTK_BOX(title), cell->dots);
    cell->mark = statusMarkImage(std::nullopt);
    gtk_box_append(GTK_BOX(title), cell->mark);
    gtk_box_append(GTK_BOX(text), title);
    cell->chips = cellSlot();
    gtk_widget_set_halign(cell->chips, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(text), cell->chips);
    gtk_box_append(GTK_BOX(cell->box), text);
    g_object_set_data_full(G_OBJECT(item), "name-cell", cell, +[](gpointer data) {
        auto* cell = static_cast<NameCell*>(data);
        if (cell->loading)
            cell->loading->request_stop();
        delete cell;
    });
    gtk_list_item_set_child(item, cell->box);
}

void unbindNameCell(GtkSignalListItemFactory*, GtkListItem* item, gpointer)
{
    auto* cell = static_cast<NameCell*>(g_object_get_data(G_OBJECT(item), "name-cell"));
    if (cell && cell->loading) {
        cell->loading->request_stop();
        cell->loading.reset();
    }
}

SortColumn sortColumnOf(int column)
{
    switch (column) {
    case 0:
        return SortColumn::name;
    case 1:
        return SortColumn::place;
    case 2:
        return SortColumn::folder;
    default:
        return SortColumn::opened;
    }
}

// A header's comparison: the pipeline's, so a clicked column orders rows as the sort menu would.
int compareColumn(gconstpointer left, gconstpointer right, gpointer data)
{
    auto* binding = static_cast<ColumnBinding*>(data);
    int order = binding->view->compareRows(reinterpret_cast<const RowItem*>(left)->row, reinterpret_cast<const RowItem*>(right)->row, binding->column);
    return order < 0 ? GTK_ORDERING_SMALLER : (order > 0 ? GTK_ORDERING_LARGER : GTK_ORDERING_EQUAL);
}

}

LibraryTableView::LibraryTableView(LibraryListPipeline& pipeline, std::function<std::vector<LibraryDocument>()> documents)
    : m_pipeline(pipeline)
    , m_documents(std::move(documents))
    , m_lastOpened(m_rows, lastOpenedText)
    , m_root(GObjectPtr<GtkWidget>::ref(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)))
    , m_store(GObjectPtr<GListStore>::adopt(g_list_store_new(documentRowItemType())))
{
    m_search = GTK_SEARCH_ENTRY(gtk_search_entry_new());
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_search), GTK_ACCESSIBLE_PROPERTY_LABEL, "Search", -1);
    gtk_box_append(GTK_BOX(m_root.get()), GTK_WIDGET(m_search));

    // Rows come in the pipeline's order; a clicked header re-sorts them through the sort model.
    m_table = GTK_COLUMN_VIEW(gtk_column_view_new(nullptr));
    GtkSorter* tableSorter = gtk_column_view_get_sorter(m_table);
    m_sorted = GObjectPtr<GtkSortListModel>::adopt(
        gtk_sort_list_model_new(G_LIST_MODEL(g_object_ref(m_store.get())), GTK_SORTER(g_object_ref(tableSorter))));
    // The selection model takes the reference it is given.
    GtkMultiSelection* selection = gtk_multi_selection_new(G_LIST_MODEL(g_object_ref(m_sorted.get())));
    gtk_column_view_set_model(m_table, GTK_SELECTION_MODEL(selection));
    m_selection = GTK_SELECTION_MODEL(selection);
    g_object_unref(selection);
    g_signal_connect(m_table, "activate", G_CALLBACK(+[](GtkColumnView*, guint position, gpointer data) {
        auto* view = static_cast<LibraryTableView*>(data);
        if (!view->m_interaction.open)
            return;
        // With several rows selected the first of them opens, else the activated one.
        GtkBitset* selected = gtk_selection_model_get_selection(view->m_selection);
        if (!gtk_bitset_is_empty(selected))
            position = gtk_bitset_get_minimum(selected);
        gtk_bitset_unref(selected);
        if (const auto* document = view->shownAt(position))
            view->m_interaction.open(*document);
    }), this);
    g_signal_connect(m_selection, "selection-changed", G_CALLBACK(+[](GtkSelectionModel* model, guint, guint, gpointer data) {
        auto* view = static_cast<LibraryTableView*>(data);
        if (view->m_settingPicked || !view->m_interaction.picked)
            return;
        std::set<LibraryDocument::Target> picked;
        guint count = view->shownCount();
        for (guint position = 0; position < count; ++position) {
            if (!gtk_selection_model_is_selected(model, position))
                continue;
            if (const auto* document = view->shownAt(position))
                picked.insert(document->target);
        }
        view->m_interaction.picked(std::move(picked));
    }), this);
    GtkGesture* press = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), GDK_BUTTON_SECONDARY);
    g_signal_connect(press, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int, double x, double y, gpointer data) {
        auto* view = static_cast<LibraryTableView*>(data);
        const LibraryDocument* clicked = view->rowAt(x, y);
        if (view->m_interaction.menu && clicked)
            view->m_interaction.menu(*clicked, gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)), x, y);
    }), this);
    gtk_widget_add_controller(GTK_WIDGET(m_table), GTK_EVENT_CONTROLLER(press));
    m_press = press;
    // The toolkit's own Ctrl+click (GTK 4.8) leaves this table's selection as it was, only moving
    // the focus: the table toggles the row itself, before the rows see the click.
    GtkGesture* toggle = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(toggle), GDK_BUTTON_PRIMARY);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(toggle), GTK_PHASE_CAPTURE);
    g_signal_connect(toggle, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int, double x, double y, gpointer data) {
        GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture));
        if (!(state & GDK_CONTROL_MASK) || (state & GDK_SHIFT_MASK))
            return;
        if (static_cast<LibraryTableView*>(data)->toggleRowAt(x, y))
            gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    }), this);
    gtk_widget_add_controller(GTK_WIDGET(m_table), GTK_EVENT_CONTROLLER(toggle));
    m_toggle = toggle;
    // The keyboard's way to the context menu.
    m_menuKeys = gtk_event_controller_key_new();
    g_signal_connect(m_menuKeys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType state, gpointer data) -> gboolean {
        const auto modifiers = state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);
        const bool menuKey = (key == GDK_KEY_Menu && modifiers == 0) || (key == GDK_KEY_F10 && modifiers == GDK_SHIFT_MASK);
        return menuKey && static_cast<LibraryTableView*>(data)->showMenuForFocusedRow();
    }), this);
    gtk_event_controller_set_name(m_menuKeys, menuKeysName);
    gtk_widget_add_controller(GTK_WIDGET(m_table), m_menuKeys);
    gtk_widget_set_name(GTK_WIDGET(m_table), "library.table");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_table), GTK_ACCESSIBLE_PROPERTY_LABEL, "Documents", -1);

    std::string placeTitle = m_pipeline.placeTitle();
    const char* titles[] = { "Name", placeTitle.c_str(), "Folder", "Last Opened" };
    for (int column = 0; column < 4; ++column) {
        GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
        g_signal_connect(factory, "setup", G_CALLBACK(setupCell), GINT_TO_POINTER(column));
        if (column == 0)
            g_signal_connect(factory, "unbind", G_CALLBACK(unbindNameCell), nullptr);
        if (column == lastOpenedColumn) {
            g_signal_connect(factory, "unbind", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
                static_cast<LibraryTableView*>(data)->m_lastOpened.unbind(gtk_list_item_get_child(item));
            }), this);
        }
        g_signal_connect_data(factory, "unbind", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
            static_cast<ColumnBinding*>(data)->view->m_bound.erase(item);
        }), new ColumnBinding { this, column }, +[](gpointer data, GClosure*) { delete static_cast<ColumnBinding*>(data); }, GConnectFlags(0));
        auto* binding = new ColumnBinding { this, column };
        g_signal_connect_data(factory, "bind", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
            auto* binding = static_cast<ColumnBinding*>(data);
            binding->view->m_bound[item] = binding->column;
            binding->view->fillCell(item, binding->column);
        }), binding, +[](gpointer data, GClosure*) { delete static_cast<ColumnBinding*>(data); }, GConnectFlags(0));
        GtkColumnViewColumn* viewColumn = gtk_column_view_column_new(titles[column], factory);
        gtk_column_view_column_set_resizable(viewColumn, TRUE);
        gtk_column_view_column_set_expand(viewColumn, column == 0);
        // The other columns keep fixed widths, so a long folder path is cut short rather than
        // squeezing the names; a narrow table narrows or hides them (fitColumns).
        if (column != 0)
            gtk_column_view_column_set_fixed_width(viewColumn, TableColumnWidths::ideal[static_cast<std::size_t>(column - 1)]);
        auto* sortBinding = new ColumnBinding { this, column };
        GtkSorter* sorter = GTK_SORTER(gtk_custom_sorter_new(compareColumn, sortBinding, [](gpointer data) { delete static_cast<ColumnBinding*>(data); }));
        gtk_column_view_column_set_sorter(viewColumn, sorter);
        g_object_unref(sorter);
        gtk_column_view_append_column(m_table, viewColumn);
        m_columns.push_back(viewColumn);
        g_object_unref(viewColumn);
    }
    nameColumnHeaders(GTK_WIDGET(m_table));

    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(m_table));
    gtk_box_append(GTK_BOX(m_root.get()), scroller);
    // The horizontal page is the width the table is shown at.
    m_width = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroller));
    m_widthChanged = connectSignal(m_width, "notify::page-size", [this] { scheduleFitColumns(); });

    m_searchChanged = connectSignal(m_search, "search-changed", [this] {
        m_pipeline.query = gtk_editable_get_text(GTK_EDITABLE(m_search));
        refresh();
    });
    refresh();
}

LibraryTableView::~LibraryTableView()
{
    m_searchChanged.disconnect();
    m_widthChanged.disconnect();
    if (m_fitSource != 0)
        g_source_remove(m_fitSource);
    m_lastOpened.stop();
    g_signal_handlers_disconnect_by_data(m_selection, this);
    g_signal_handlers_disconnect_by_data(m_table, this);
    g_signal_handlers_disconnect_by_data(m_press, this);
    g_signal_handlers_disconnect_by_data(m_toggle, this);
    g_signal_handlers_disconnect_by_data(m_menuKeys, this);
    // Cells may be bound again while the widgets go; give them no rows to read.
    m_rows.clear();
    g_list_store_remove_all(m_store.get());
}

const std::string& LibraryTableView::home() const
{
    return m_pipeline.homeFolderPath();
}

void LibraryTableView::refresh()
{
    show(m_pipeline.shown(m_documents()));
}

void LibraryTableView::fillCell(GtkListItem* item, int column)
{
    auto* row = reinterpret_cast<RowItem*>(gtk_list_item_get_item(item));
    if (!row || row->row >= m_rows.size())
        return;
    const auto& document = m_rows[row->row];
    std::string text = cellText(document, column, home());
    // So that a click on the cell finds its row.
    g_object_set_data(G_OBJECT(gtk_list_item_get_child(item)), rowItemKey, item);
    if (column == folderColumn) {
        GtkWidget* box = gtk_list_item_get_child(item);
        GtkWidget* label = gtk_widget_get_first_child(box);
        GtkWidget* line = gtk_widget_get_next_sibling(label);
        // The line may be a link under the pointer: made again only for another document.
        auto* cell = static_cast<FolderCell*>(g_object_get_data(G_OBJECT(item), "folder-cell"));
        if (!cell || !cell->shown || *cell->shown != document) {
            cellparts::fillLocation(line, G_OBJECT(item), m_parts, document);
            if (cell)
                cell->shown = document;
        }
        bool shown = gtk_widget_get_visible(line);
        gtk_label_set_text(GTK_LABEL(label), text.c_str());
        gtk_widget_set_visible(label, !shown && !text.empty());
        labelItemHolder(box, label);
        return;
    }
    if (column != 0) {
        GtkWidget* label = gtk_list_item_get_child(item);
        gtk_label_set_text(GTK_LABEL(label), text.c_str());
        if (column == lastOpenedColumn)
            m_lastOpened.bind(label, row->row);
        // An empty label would reach assistive technologies named after its class ("GtkLabel").
        gtk_widget_set_visible(label, !text.empty());
        // A relative time changes as it is shown: the cell reads it from its label.
        labelItemHolder(label, label);
        return;
    }
    auto* cell = static_cast<NameCell*>(g_object_get_data(G_OBJECT(item), "name-cell"));
    gtk_label_set_text(GTK_LABEL(cell->label), text.c_str());
    labelItemHolder(cell->box, cell->label);
    nameTableRow(cell->box, document.name.c_str());
    // A missing document's name is dimmed; its other cells are not.
    gtk_widget_set_opacity(cell->box, document.state == PointerState::missing ? 0.5 : 1.0);
    bindName(cell, document);
}

void LibraryTableView::show(std::vector<LibraryDocument> rows)
{
    // A row whose document is still listed stays, with its selection and focus, and a click on it
    // lands; only documents that came get new rows.
    std::vector<LibraryDocument::Target> before;
    before.reserve(m_rows.size());
    for (const auto& row : m_rows)
        before.push_back(row.target);
    std::vector<LibraryDocument::Target> after;
    after.reserve(rows.size());
    for (const auto& row : rows)
        after.push_back(row.target);
    auto changes = ListChanges::between<LibraryDocument::Target, DocumentTargetHash>(before, after);
    bool keptChanged = false;
    for (std::size_t row = 0; row < changes.matched.size() && !keptChanged; ++row)
        keptChanged = changes.matched[row] && m_rows[*changes.matched[row]] != rows[row];
    m_rows = std::move(rows);
    // The selection of rows that go is set again by the list from what it keeps.
    m_settingPicked = true;
    spliceDocumentRows(m_store.get(), changes);
    // A clicked header sorts on its own: a row that stayed may sort elsewhere now.
    GtkSorter* sorter = gtk_column_view_get_sorter(m_table);
    if (keptChanged && gtk_sorter_get_order(sorter) != GTK_SORTER_ORDER_NONE)
        gtk_sorter_changed(sorter, GTK_SORTER_CHANGE_DIFFERENT);
    m_settingPicked = false;
    std::vector<std::pair<GtkListItem*, int>> bound(m_bound.begin(), m_bound.end());
    for (const auto& [item, column] : bound)
        fillCell(item, column);
    scheduleFitColumns();
}

void LibraryTableView::scheduleFitColumns()
{
    if (m_fitSource != 0)
        return;
    // Column widths change the table's layout, which must not happen while it is laid out.
    m_fitSource = g_idle_add_full(G_PRIORITY_HIGH_IDLE, +[](gpointer data) -> gboolean {
        auto* view = static_cast<LibraryTableView*>(data);
        view->m_fitSource = 0;
        view->fitColumns();
        return G_SOURCE_REMOVE;
    }, this, nullptr);
}

int LibraryTableView::nameNeed() const
{
    // The longest names by their length stand for the widest; each is measured in the table's font.
    std::vector<const std::string*> names;
    names.reserve(m_rows.size());
    for (const auto& row : m_rows)
        names.push_back(&row.name);
    auto measured = names.begin() + static_cast<std::ptrdiff_t>(std::min(measuredNames, names.size()));
    std::partial_sort(names.begin(), measured, names.end(), [](const std::string* left, const std::string* right) {
        return left->size() > right->size();
    });
    int widest = 0;
    PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(m_table), nullptr);
    for (auto name = names.begin(); name != measured; ++name) {
        int width = 0;
        pango_layout_set_text(layout, (*name)->c_str(), static_cast<int>((*name)->size()));
        pango_layout_get_pixel_size(layout, &width, nullptr);
        widest = std::max(widest, width);
    }
    g_object_unref(layout);
    int beside = m_previews ? previewWidth + 10 : 16 + 6;
    return widest + beside + nameCellRoom;
}

int LibraryTableView::openedNeed() const
{
    int widest = 0;
    PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(m_table), nullptr);
    for (const auto& text : longestOpenedTexts()) {
        int width = 0;
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        pango_layout_get_pixel_size(layout, &width, nullptr);
        widest = std::max(widest, width);
    }
    g_object_unref(layout);
    return widest + openedCellRoom;
}

void LibraryTableView::fitColumns()
{
    int available = static_cast<int>(gtk_adjustment_get_page_size(m_width));
    int need = nameNeed();
    // Only a new width or new names lay the columns out again, so a column a person widened stays.
    if (available == m_fittedWidth && need == m_fittedNeed)
        return;
    m_fittedWidth = available;
    m_fittedNeed = need;
    auto widths = TableColumnWidths::beside(available, need, openedNeed());
    for (std::size_t column = 0; column < widths.size() && column + 1 < m_columns.size(); ++column) {
        // A hidden column keeps no width: the toolkit counts hidden columns' widths when it shares
        // the table's width out, and the names would not take the room one left.
        gtk_column_view_column_set_visible(m_columns[column + 1], widths[column] > 0);
        gtk_column_view_column_set_fixed_width(m_columns[column + 1], widths[column]);
    }
}

void LibraryTableView::setPicked(const std::set<LibraryDocument::Target>& targets)
{
    m_settingPicked = true;
    guint count = shownCount();
    GtkBitset* selected = gtk_bitset_new_empty();
    GtkBitset* mask = gtk_bitset_new_range(0, count);
    for (guint position = 0; position < count; ++position) {
        const auto* document = shownAt(position);
        if (document && targets.contains(document->target))
            gtk_bitset_add(selected, position);
    }
    gtk_selection_model_set_selection(m_selection, selected, mask);
    gtk_bitset_unref(selected);
    gtk_bitset_unref(mask);
    m_settingPicked = false;
}

void LibraryTableView::setPreviews(bool previews, ThumbnailLoader* thumbnails, Locate locate)
{
    m_previews = previews;
    m_thumbnails = thumbnails;
    m_locate = std::move(locate);
    scheduleFitColumns();
}

void LibraryTableView::bindName(void* boundCell, const LibraryDocument& document)
{
    auto* cell = static_cast<NameCell*>(boundCell);
    // Shown again, the same document keeps its parts and its picture until the new one comes.
    const bool sameLook = cell->shown && cell->shownWithPreview == m_previews;
    const bool same = sameLook && *cell->shown == document;
    const bool sameDocument = sameLook && cell->shown->target == document.target;
    auto key = m_parts && m_parts->labelsKey ? std::optional(m_parts->labelsKey(document)) : std::nullopt;
    if (!same) {
        gtk_box_set_spacing(GTK_BOX(cell->box), m_previews ? 10 : 6);
        gtk_widget_set_visible(cell->picture.frame, m_previews);
        // The row is read by its document's name; its page drawn small says nothing more. (Shown
        // again, a widget is in the tree again.)
        gtk_accessible_update_state(GTK_ACCESSIBLE(cell->picture.page), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        gtk_accessible_update_state(GTK_ACCESSIBLE(cell->picture.symbol), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        // What the card shows while it has no page: a GitHub file's, a missing file's symbol.
        cell->picture.showDocument(document);
        gtk_widget_set_visible(cell->symbol, !m_previews);
        gtk_image_set_from_icon_name(GTK_IMAGE(cell->symbol), document.remote ? "ostrel-arrow.triangle.branch-symbolic" : "text-x-generic-symbolic");
        showStatusMark(cell->mark, document.state);
    }
    if (!same || !key || key != cell->labelsKey) {
        // Chips under the name with previews, dots beside it without.
        cellparts::fill(cell->chips, m_previews && m_parts && m_parts->labelChips ? m_parts->labelChips(document, rowLabelLimit) : nullptr);
        cellparts::fill(cell->dots, !m_previews && m_parts && m_parts->labelDots ? m_parts->labelDots(document) : nullptr);
    }
    cell->shown = document;
    cell->shownWithPreview = m_previews;
    cell->labelsKey = std::move(key);
    if (cell->loading)
        cell->loading->request_stop();
    cell->loading.reset();
    if (!sameDocument || document.remote)
        cell->picture.clearPage();
    if (!m_previews || !m_thumbnails || document.remote)
        return;
    std::optional<std::filesystem::path> file = m_locate ? m_locate(document) : std::nullopt;
    std::weak_ptr<bool> alive = m_alive;
    // A small copy of the size shown, as the cards have.
    const int scale = gtk_widget_get_scale_factor(cell->picture.page);
    cell->loading = startDetached(m_thumbnails->fittedImage(document.target, file, previewWidth * scale, previewWidth * 4 / 3 * scale),
        [cell, alive](Outcome<std::shared_ptr<const ThumbnailImage>> outcome) {
            if (!alive.lock() || !outcome.hasValue())
                return;
            // No page (the file is gone or cannot be read): the symbol says why.
            if (outcome.value())
                cell->picture.showPage(outcome.value());
            else
                cell->picture.clearPage();
        });
}

void LibraryTableView::setPlaceTitle(const std::string& title)
{
    if (m_columns.size() > 1)
        gtk_column_view_column_set_title(m_columns[1], title.c_str());
}

void LibraryTableView::scrollTo(const LibraryDocument::Target& target)
{
    guint count = shownCount();
    for (guint position = 0; position < count; ++position) {
        const auto* document = shownAt(position);
        if (document && document->target == target) {
            // The column view keeps its rows in an inner list view, which has the action.
            for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(m_table)); child; child = gtk_widget_get_next_sibling(child)) {
                if (GTK_IS_LIST_VIEW(child))
                    gtk_widget_activate_action(child, "list.scroll-to-item", "u", position);
            }
            return;
        }
    }
}

void LibraryTableView::sortBy(int column, bool ascending)
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return;
    std::vector<SortComparator> order { { sortColumnOf(column), ascending } };
    if (m_interaction.sorted)
        m_interaction.sorted(std::move(order));
    else {
        m_pipeline.sortOrder = std::move(order);
        refresh();
    }
    gtk_column_view_sort_by_column(m_table, m_columns[column], ascending ? GTK_SORT_ASCENDING : GTK_SORT_DESCENDING);
}

const LibraryDocument* LibraryTableView::shownAt(guint position) const
{
    auto* item = static_cast<RowItem*>(g_list_model_get_item(G_LIST_MODEL(m_sorted.get()), position));
    if (!item)
        return nullptr;
    guint row = item->row;
    g_object_unref(item);
    return row < m_rows.size() ? &m_rows[row] : nullptr;
}

const LibraryDocument* LibraryTableView::rowAt(double x, double y) const
{
    GtkListItem* item = itemAt(x, y);
    auto* row = item ? reinterpret_cast<RowItem*>(gtk_list_item_get_item(item)) : nullptr;
    return row && row->row < m_rows.size() ? &m_rows[row->row] : nullptr;
}

bool LibraryTableView::toggleRowAt(double x, double y)
{
    GtkListItem* item = itemAt(x, y);
    if (!item || !rowAt(x, y))
        return false;
    guint position = gtk_list_item_get_position(item);
    if (gtk_selection_model_is_selected(m_selection, position))
        gtk_selection_model_unselect_item(m_selection, position);
    else
        gtk_selection_model_select_item(m_selection, position, FALSE);
    // The focus follows the click, as it does for a plain one.
    for (GtkWidget* widget = gtk_list_item_get_child(item); widget && widget != GTK_WIDGET(m_table); widget = gtk_widget_get_parent(widget)) {
        if (gtk_widget_get_focusable(widget)) {
            gtk_widget_grab_focus(widget);
            break;
        }
    }
    return true;
}

bool LibraryTableView::showMenuForFocusedRow()
{
    auto* root = gtk_widget_get_root(GTK_WIDGET(m_table));
    auto* focus = root ? gtk_root_get_focus(root) : nullptr;
    if (!focus || !m_interaction.menu || !gtk_widget_is_ancestor(focus, GTK_WIDGET(m_table)))
        return false;
    GtkListItem* item = itemAround(focus, GTK_WIDGET(m_table));
    auto* row = item ? reinterpret_cast<RowItem*>(gtk_list_item_get_item(item)) : nullptr;
    if (!row || row->row >= m_rows.size())
        return false;
    // The menu points at the row's start, where a pointer on its name would be.
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(focus, GTK_WIDGET(m_table), &bounds))
        return false;
    const double x = bounds.origin.x + std::min<double>(bounds.size.width / 2, 40);
    const double y = bounds.origin.y + bounds.size.height / 2;
    m_interaction.menu(m_rows[row->row], GTK_WIDGET(m_table), x, y);
    return true;
}

GtkListItem* LibraryTableView::itemAround(GtkWidget* widget, GtkWidget* table)
{
    // A cell's content, or the cell or row around it (their padding, two levels above the
    // content); the rows' list itself is beside every row.
    for (; widget && widget != table && !GTK_IS_LIST_VIEW(widget); widget = gtk_widget_get_parent(widget)) {
        int depth = 0;
        for (GtkWidget* inner = widget; inner && depth <= 2; inner = gtk_widget_get_first_child(inner), ++depth) {
            auto* item = static_cast<GtkListItem*>(g_object_get_data(G_OBJECT(inner), rowItemKey));
            if (item && gtk_list_item_get_item(item))
                return item;
        }
    }
    return nullptr;
}

GtkListItem* LibraryTableView::itemAt(double x, double y) const
{
    return itemAround(gtk_widget_pick(GTK_WIDGET(m_table), x, y, GTK_PICK_DEFAULT), GTK_WIDGET(m_table));
}

guint LibraryTableView::shownCount() const
{
    return g_list_model_get_n_items(G_LIST_MODEL(m_sorted.get()));
}

int LibraryTableView::compareRows(guint left, guint right, int column)
{
    if (left >= m_rows.size() || right >= m_rows.size())
        return 0;
    return m_pipeline.compare(m_rows[left], m_rows[right], sortColumnOf(column));
}

}
