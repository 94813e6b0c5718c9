/*
 * Runs a sheet in which the user searches for a symbol, picks one and confirms it. The constructor
 * has content() build the widgets, while m_picker holds the search text and the pending choice.
 * Typing updates the search and calls rebuildGrid(), which makes new cells; clicking a cell
 * updates the choice and calls refreshSelection(), which restyles the existing cells and redraws
 * the preview. The choice is applied only in the Done handler.
 */
#include <Projects/IconPickerSheet.h>

#include <Projects/SymbolImage.h>

#include <PlatformKit/MainLoop.h>

#include "WidgetActions.h"
#include <PlatformKit/SignalLifetime.h>

namespace ostrel {

using namespace widgetactions;

IconPickerSheet::IconPickerSheet(GtkWindow* parent, AppModel& model, IconTarget target, UndoManager* undoManager,
    std::function<void()> finished)
    : m_picker(model, std::move(target))
    , m_undoManager(undoManager)
    , m_finished(std::move(finished))
{
    // content() runs as an argument here, before the AttachedSheet exists, so m_sheet is still
    // null while the widgets are built. It also sets m_done, which the default-widget call below
    // depends on.
    m_sheet = std::make_unique<AttachedSheet>(parent, content(), [this] { end(); });
    gtk_window_set_title(m_sheet->window(), m_picker.title().c_str());
    gtk_window_set_default_widget(m_sheet->window(), m_done);
}

IconPickerSheet::~IconPickerSheet() = default;

void IconPickerSheet::end()
{
    if (m_finished)
        m_finished();
}

// Builds the widget tree and wires its signals. The closing rebuildGrid() needs m_grid and
// m_previewBox, so it has to stay after both are created.
GtkWidget* IconPickerSheet::content()
{
    installSymbolsAndTints();
    auto* stack = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    for (auto edge : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start, &gtk_widget_set_margin_end })
        edge(stack, 20);
    gtk_widget_set_size_request(stack, 380, -1);

    auto* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    m_previewBox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // Reserves 36 pixels for the 28 pixel preview image, so the title beside it stays put while
    // refreshSelection() swaps the image.
    gtk_widget_set_size_request(m_previewBox, 36, -1);
    gtk_box_append(GTK_BOX(header), m_previewBox);
    auto* title = gtk_label_new(m_picker.title().c_str());
    gtk_widget_add_css_class(title, "heading");
    gtk_box_append(GTK_BOX(header), title);
    gtk_box_append(GTK_BOX(stack), header);

    m_search = gtk_search_entry_new();
    g_object_set(m_search, "placeholder-text", IconPickerModel::searchPlaceholder, nullptr);
    setIdentifier(m_search, "iconPicker.search");
    setAccessibleLabel(m_search, IconPickerModel::searchPlaceholder);
    // The entry sits outside m_grid, so rebuilding the grid on each search change leaves the
    // entry, its text and its focus alone.
    connectForLifetime(m_search, "search-changed", [this] {
        m_picker.search = gtk_editable_get_text(GTK_EDITABLE(m_search));
        rebuildGrid();
    });
    gtk_box_append(GTK_BOX(stack), m_search);

    auto* scroller = gtk_scrolled_window_new();
    // With no horizontal scrolling the cells must wrap to the sheet's width. The height follows
    // the grid between two bounds: a grid 300 pixels tall gets 300, one of 100 still gets 260, and
    // one of 900 stops at 360 and scrolls.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), 260);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 360);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    m_grid = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_top(m_grid, 2);
    gtk_widget_set_margin_bottom(m_grid, 2);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), m_grid);
    gtk_box_append(GTK_BOX(stack), scroller);

    auto* footer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_append(GTK_BOX(footer), flexibleSpace());
    m_cancel = gtk_button_new_with_label("Cancel");
    gtk_box_append(GTK_BOX(footer), m_cancel);
    m_done = gtk_button_new_with_label("Done");
    gtk_widget_add_css_class(m_done, "suggested-action");
    gtk_box_append(GTK_BOX(footer), m_done);
    gtk_box_append(GTK_BOX(stack), footer);

    connectForLifetime(m_cancel, "clicked", [this] {
        if (m_sheet)
            m_sheet->dismissFunction()();
    });
    // Applies the choice before dismissing, so whatever the dismissal sets off finds it already in
    // place. Cancel skips the first step and the pending choice is dropped.
    connectForLifetime(m_done, "clicked", [this] {
        m_picker.applyChoice(m_undoManager);
        if (m_sheet)
            m_sheet->dismissFunction()();
    });
    rebuildGrid();
    return stack;
}

// Scans the current cells and returns the first match, or null when the symbol is filtered out.
// Passing nullopt finds the Automatic cell, because two empty optionals compare equal. The pointer
// is good only until the next rebuildGrid().
GtkWidget* IconPickerSheet::cell(const std::optional<std::string>& symbol) const
{
    for (const auto& [cellSymbol, widget] : m_cells) {
        if (cellSymbol == symbol)
            return widget;
    }
    return nullptr;
}

void IconPickerSheet::rebuildGrid()
{
    removeChildren(m_grid);
    // m_cells keeps plain widget pointers, so it must be emptied together with the grid or
    // refreshSelection() would touch removed buttons.
    m_cells.clear();
    // The symbol drawn and the value chosen are separate: the Automatic cell shows a real symbol
    // but stores nullopt.
    auto makeCell = [this](const std::string& shown, std::optional<std::string> choice) {
        auto* button = gtk_button_new();
        gtk_button_set_child(GTK_BUTTON(button), symbolImage(shown));
        gtk_widget_add_css_class(button, "flat");
        gtk_widget_add_css_class(button, "ostrel-symbol-cell");
        setAccessibleLabel(button, shown);
        connectForLifetime(button, "clicked", [this, choice] {
            m_picker.chosen = choice;
            refreshSelection();
        });
        // The click handler above has already copied the choice, so it can be moved only from this
        // point on.
        m_cells.emplace_back(std::move(choice), button);
        return button;
    };
    auto flow = [] {
        auto* box = gtk_flow_box_new();
        gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(box), GTK_SELECTION_NONE);
        gtk_flow_box_set_row_spacing(GTK_FLOW_BOX(box), 6);
        gtk_flow_box_set_column_spacing(GTK_FLOW_BOX(box), 6);
        gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(box), TRUE);
        // GTK's default of 7 children per line would wrap early on a wide sheet; 40 leaves the
        // wrapping to the available width.
        gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(box), 40);
        return box;
    };

    if (m_picker.showsAutomatic()) {
        gtk_box_append(GTK_BOX(m_grid), dimLabel("Automatic", "caption"));
        auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_box_append(GTK_BOX(row), makeCell(m_picker.target().automaticSymbol(), std::nullopt));
        gtk_box_append(GTK_BOX(row), dimLabel(m_picker.automaticNote(), "caption"));
        gtk_box_append(GTK_BOX(m_grid), row);
    }
    // The search does not clear the pending choice, so a chosen symbol stays chosen and previewed
    // even when no group lists it any more.
    auto groups = m_picker.groups();
    if (groups.empty())
        gtk_box_append(GTK_BOX(m_grid), dimLabel(IconPickerModel::noMatches));
    for (const auto& group : groups) {
        gtk_box_append(GTK_BOX(m_grid), dimLabel(group.title, "caption"));
        auto* grid = flow();
        for (const auto& entry : group.entries) {
            auto* button = makeCell(entry.symbol, entry.symbol);
            gtk_widget_set_tooltip_text(button, IconPickerModel::tooltip(entry).c_str());
            gtk_flow_box_append(GTK_FLOW_BOX(grid), button);
        }
        gtk_box_append(GTK_BOX(m_grid), grid);
    }
    refreshSelection();
}

void IconPickerSheet::refreshSelection()
{
    for (const auto& [symbol, widget] : m_cells) {
        bool selected = m_picker.isSelected(symbol);
        if (selected)
            gtk_widget_add_css_class(widget, "selected");
        else
            gtk_widget_remove_css_class(widget, "selected");
        // The CSS class only changes the look; this passes the same state to assistive technology.
        // The -1 ends the argument list.
        gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
    }
    removeChildren(m_previewBox);
    m_preview = symbolImage(m_picker.previewSymbol());
    gtk_image_set_pixel_size(GTK_IMAGE(m_preview), 28);
    gtk_box_append(GTK_BOX(m_previewBox), m_preview);
}

}
