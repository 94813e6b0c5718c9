/*
 * Lays out a document's statistics, dates and version actions in one column and keeps them in step
 * with the model. The constructor decides which parts exist: GitHub files get a note in place of
 * the date tiles, and a button is made only for an action that was given. Changes of the
 * statistics, dates or version count all lead to show(), which rewrites every tile from the model.
 * Each tile is known by its title, so the titles serve as keys as well as text.
 */
#include <DocumentView/DocumentInfoView.h>

#include "ReaderToolIcons.h"

namespace ostrel {

DocumentInfoView::DocumentInfoView(DocumentInfoModel& model, Actions actions)
    : m_model(model)
    , m_actions(std::move(actions))
    , m_root(refGObject(GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 8))))
{
    gtk_widget_set_name(widget(), "documentInfo");
    gtk_widget_set_size_request(widget(), 280, -1);
    // The four margin setters share one signature, so a loop over their addresses sets 12 on each
    // side.
    for (auto side : { &gtk_widget_set_margin_start, &gtk_widget_set_margin_end, &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom })
        side(widget(), 12);

    auto* grid = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_homogeneous(GTK_GRID(grid), TRUE);
    // show() picks each tile's value by comparing these exact strings, and a title it does not
    // know is shown as the modified date. A title changed here must change there too.
    const char* titles[] = { "Words", "Characters", "Paragraphs", "Read Time" };
    // Fills two columns row by row: index 1 lands in column 1 of row 0, index 2 in column 0 of row
    // 1.
    for (int index = 0; index < 4; ++index)
        gtk_grid_attach(GTK_GRID(grid), tile(titles[index], false), index % 2, index / 2, 1, 1);
    gtk_box_append(m_root.get(), grid);

    if (m_model.isGitHub()) {
        m_note = GTK_LABEL(gtk_label_new("GitHub files have no dates on this device."));
        gtk_label_set_wrap(m_note, TRUE);
        gtk_label_set_xalign(m_note, 0);
        gtk_widget_add_css_class(GTK_WIDGET(m_note), "caption");
        gtk_widget_add_css_class(GTK_WIDGET(m_note), "dim-label");
        gtk_box_append(m_root.get(), GTK_WIDGET(m_note));
        // Whichever widget ends the dates section is remembered here, as setLabelsRow() inserts
        // its row right after it.
        m_datesEnd = GTK_WIDGET(m_note);
    } else {
        gtk_box_append(m_root.get(), tile("Created", true));
        m_datesEnd = tile("Modified", true);
        gtk_box_append(m_root.get(), m_datesEnd);
    }

    // The action is tested once, here. The click handler exists only if the action does, so it can
    // call it without a test of its own.
    if (m_actions.openHistory) {
        m_history = GTK_BUTTON(gtk_button_new());
        auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_box_append(GTK_BOX(row), gtk_image_new_from_icon_name(toolIconName("clock.arrow.circlepath").c_str()));
        gtk_box_append(GTK_BOX(row), gtk_label_new("Version History"));
        m_count = GTK_LABEL(gtk_label_new(nullptr));
        gtk_widget_add_css_class(GTK_WIDGET(m_count), "dim-label");
        // The count takes all the spare width and aligns its text to the far end, which pushes it
        // to the button's right edge.
        gtk_widget_set_hexpand(GTK_WIDGET(m_count), TRUE);
        gtk_label_set_xalign(m_count, 1);
        gtk_box_append(GTK_BOX(row), GTK_WIDGET(m_count));
        gtk_button_set_child(m_history, row);
        gtk_widget_set_name(GTK_WIDGET(m_history), "info.versionHistory");
        // The button holds a box, not a plain label, so its name is given explicitly; the count is
        // left out of it.
        gtk_accessible_update_property(GTK_ACCESSIBLE(m_history), GTK_ACCESSIBLE_PROPERTY_LABEL, "Version History", -1);
        gtk_box_append(m_root.get(), GTK_WIDGET(m_history));
        m_clicks.push_back(connectSignal(m_history, "clicked", [this] { m_actions.openHistory(); }));
    }
    if (m_actions.nameVersion) {
        m_nameVersion = GTK_BUTTON(gtk_button_new_with_label("Name Current Version…"));
        gtk_widget_set_name(GTK_WIDGET(m_nameVersion), "info.nameVersion");
        gtk_box_append(m_root.get(), GTK_WIDGET(m_nameVersion));
        m_clicks.push_back(connectSignal(m_nameVersion, "clicked", [this] { m_actions.nameVersion(); }));
    }

    // The handlers ignore the value they are passed and let show() read the model again, so one
    // method covers all three sources.
    m_stats = model.stats.observe([this](const auto&) { show(); });
    m_dates = model.dates.observe([this](const auto&) { show(); });
    m_versions = model.versionCount.observe([this](const auto&) { show(); });
    show();
}

// Swaps the row under the dates; null just takes the old one away. Removing a row drops the box's
// reference to it, so a caller that wants to use it again must hold its own.
void DocumentInfoView::setLabelsRow(GtkWidget* row)
{
    if (m_labelsRow)
        gtk_box_remove(m_root.get(), m_labelsRow);
    m_labelsRow = row;
    if (row)
        gtk_box_insert_child_after(m_root.get(), row, m_datesEnd);
}

// A statistic has its large value above the title, a date has its title above the value. The new
// value label is recorded in m_tiles for show() to fill, so a tile stays blank until then.
GtkWidget* DocumentInfoView::tile(const std::string& title, bool dateTile)
{
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_widget_add_css_class(box, "card");
    for (auto side : { &gtk_widget_set_margin_start, &gtk_widget_set_margin_end })
        side(box, 0);
    auto* titleLabel = gtk_label_new(title.c_str());
    gtk_widget_add_css_class(titleLabel, "caption");
    gtk_widget_add_css_class(titleLabel, "dim-label");
    auto* value = gtk_label_new(nullptr);
    if (!dateTile) {
        gtk_widget_add_css_class(value, "title-2");
        gtk_widget_add_css_class(value, "numeric");
    }
    for (auto* label : { value, titleLabel }) {
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_widget_set_margin_start(label, 10);
        gtk_widget_set_margin_end(label, 10);
    }
    // The upper label carries the top margin and the lower one the bottom margin; which is which
    // depends on the kind of tile.
    gtk_widget_set_margin_top(dateTile ? titleLabel : value, 10);
    gtk_widget_set_margin_bottom(dateTile ? value : titleLabel, 10);
    gtk_box_append(GTK_BOX(box), dateTile ? titleLabel : value);
    gtk_box_append(GTK_BOX(box), dateTile ? value : titleLabel);
    m_tiles.push_back({ title, GTK_LABEL(value) });
    return box;
}

void DocumentInfoView::show()
{
    const auto& stats = m_model.stats.get();
    const auto& dates = m_model.dates.get();
    for (auto& tile : m_tiles) {
        std::string text;
        if (tile.title == "Words")
            text = DocumentInfoText::statistic(stats, &TextStatistics::words);
        else if (tile.title == "Characters")
            text = DocumentInfoText::statistic(stats, &TextStatistics::characters);
        else if (tile.title == "Paragraphs")
            text = DocumentInfoText::statistic(stats, &TextStatistics::paragraphs);
        else if (tile.title == "Read Time")
            text = DocumentInfoText::readTime(stats);
        else if (tile.title == "Created")
            text = DocumentInfoText::date(dates ? dates->created : std::nullopt);
        else
            text = DocumentInfoText::date(dates ? dates->modified : std::nullopt);
        gtk_label_set_text(tile.value, text.c_str());
        auto* box = gtk_widget_get_parent(GTK_WIDGET(tile.value));
        // The label sits directly in the tile's box, so its parent is the tile. The box is named
        // with both parts: a value of "120" under Words reads "Words, 120".
        gtk_accessible_update_property(GTK_ACCESSIBLE(box), GTK_ACCESSIBLE_PROPERTY_LABEL, (tile.title + ", " + text).c_str(), -1);
    }
    // There is no count label without the history button. An unknown count leaves the label blank,
    // which is different from a count of zero.
    if (m_count) {
        const auto& count = m_model.versionCount.get();
        gtk_label_set_text(m_count, count ? DocumentInfoText::versionCount(*count).c_str() : "");
    }
}

// Returns the text on screen, not the model's number; a title with no tile, such as "Created" for
// a GitHub file, gives an empty string.
std::string DocumentInfoView::value(const std::string& title) const
{
    for (const auto& tile : m_tiles) {
        if (tile.title == title)
            return gtk_label_get_text(tile.value);
    }
    return {};
}

std::string DocumentInfoView::versionCount() const
{
    return m_count ? gtk_label_get_text(m_count) : "";
}

std::string DocumentInfoView::datesNote() const
{
    return m_note ? gtk_label_get_text(m_note) : "";
}

}
