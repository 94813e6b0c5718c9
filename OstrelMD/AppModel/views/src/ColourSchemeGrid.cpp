/*
 * Builds a flow box of buttons, one per colour scheme, each holding a cairo sketch of the scheme's
 * light and dark variants. A click only writes the setting; the settings observer then rereads
 * m_chosen and calls showChosen, so a change made elsewhere moves the highlight the same way. The
 * draw functions hold raw pointers to the cells, so a cell must stay at its address until the
 * destructor clears them.
 */
#include <AppModel/ColourSchemeGrid.h>

#include <AppModel/ColourSchemeStyle.h>
#include <AppModel/StoredAppearance.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace ostrel {

// One button's parts and the user data of its draw function. The back pointer lets the static
// drawPreview read the grid's m_chosen. The widget pointers are borrowed: the widget tree owns
// what they point to.
struct ColourSchemeGrid::Cell {
    ColourScheme scheme;
    ColourSchemeGrid* grid;
    GtkWidget* button;
    GtkWidget* preview;
    GtkWidget* title;
    SignalConnection clicked;
};

namespace {

constexpr int kColumnMinimumWidth = 140;
constexpr int kSpacing = 12;
constexpr int kPreviewHeight = 58;
constexpr double kCornerRadius = 7;
constexpr double kStripWidth = 14;
constexpr double kPagePadding = 6;
constexpr double kBarSpacing = 4;

void setSource(cairo_t* cairo, Colour colour, double opacity = 1)
{
    // A Colour is packed as 0xRRGGBB, while cairo takes channels from 0 to 1: 0x3584E4 becomes
    // 53/255, 132/255 and 228/255, about 0.21, 0.52 and 0.89.
    cairo_set_source_rgba(cairo, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
        (colour & 0xFF) / 255.0, opacity);
}

void roundedRectangle(cairo_t* cairo, double x, double y, double width, double height, double radius)
{
    // Opposite corners must not overlap: a bar 3 wide and 4 high asked for radius 2 gets 1.5.
    radius = std::min(radius, std::min(width, height) / 2);
    // Starts afresh, so no line is drawn from an earlier current point to the first arc.
    cairo_new_sub_path(cairo);
    // The arcs run clockwise from the top right corner; cairo joins each to the end of the last
    // with a straight line, which makes the sides.
    cairo_arc(cairo, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cairo, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cairo, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cairo, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cairo);
}

// The desktop's accent, for the system scheme's preview.
Colour themeAccent(GtkWidget* widget)
{
    GdkRGBA colour {};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!gtk_style_context_lookup_color(gtk_widget_get_style_context(widget), "accent_bg_color", &colour))
        return 0x3584E4;
    G_GNUC_END_IGNORE_DEPRECATIONS
    auto byte = [](float value) { return static_cast<Colour>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)); };
    // Packs the channels in the layout setSource unpacks; a channel of 0.5 is 127.5 of 255 and
    // rounds to 128.
    return (byte(colour.red) << 16) | (byte(colour.green) << 8) | byte(colour.blue);
}

// One variant: a sidebar strip beside a page with two text lines, an accent line and a block.
void drawVariant(cairo_t* cairo, const SchemePreview& preview, Colour accent, double x, double width, double height)
{
    setSource(cairo, preview.sidebar);
    cairo_rectangle(cairo, x, 0, kStripWidth, height);
    cairo_fill(cairo);
    setSource(cairo, preview.page);
    cairo_rectangle(cairo, x + kStripWidth, 0, width - kStripWidth, height);
    cairo_fill(cairo);

    const double left = x + kStripWidth + kPagePadding;
    // Padding is taken off both sides: a variant 70 wide leaves 70 - 14 - 12 = 44 for the bars.
    const double available = width - kStripWidth - 2 * kPagePadding;
    double y = kPagePadding;
    // Each call moves y below the bar it drew, so the order of the calls is the order down the
    // page.
    auto bar = [&](double barWidth, double barHeight, double radius, Colour colour, double opacity) {
        setSource(cairo, colour, opacity);
        roundedRectangle(cairo, left, y, std::min(barWidth, available), barHeight, radius);
        cairo_fill(cairo);
        y += barHeight + kBarSpacing;
    };
    // The bars start at 6, 14, 22 and 40, and the last ends at 44, within the preview's height of
    // 58.
    bar(26, 4, 2, preview.line, preview.lineOpacity);
    bar(18, 4, 2, accent, 1);
    bar(available, 14, 2, preview.block, 1);
    bar(22, 4, 2, preview.line, preview.lineOpacity);
}

}

ColourSchemeGrid::ColourSchemeGrid(Settings& settings)
    : m_settings(settings)
    , m_root(adoptGObject(gtk_box_new(GTK_ORIENTATION_VERTICAL, 10)))
{
    m_flow = gtk_flow_box_new();
    // The buttons take the clicks and showChosen marks the choice, so the flow box needs no
    // selection of its own.
    gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(m_flow), GTK_SELECTION_NONE);
    gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(m_flow), TRUE);
    gtk_flow_box_set_column_spacing(GTK_FLOW_BOX(m_flow), kSpacing);
    gtk_flow_box_set_row_spacing(GTK_FLOW_BOX(m_flow), kSpacing);
    // Lets a wide enough pane show all schemes in one row, whatever the flow box's default limit.
    gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(m_flow), static_cast<guint>(allColourSchemes.size()));
    gtk_widget_set_margin_top(m_flow, 4);
    gtk_widget_set_margin_bottom(m_flow, 4);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_flow), GTK_ACCESSIBLE_PROPERTY_LABEL, "Colour Scheme", -1);
    gtk_box_append(GTK_BOX(m_root.get()), m_flow);
    for (auto scheme : allColourSchemes)
        addCell(scheme);

    // The cells must exist by now, since showChosen marks them.
    m_chosen = StoredAppearance(m_settings).colourScheme();
    showChosen();
    m_schemeChanges = m_settings.observe(colourSchemeKey, [this](std::string_view) {
        m_chosen = StoredAppearance(m_settings).colourScheme();
        showChosen();
    });
}

ColourSchemeGrid::~ColourSchemeGrid()
{
    // The widgets may outlive the grid inside a pane: they must not draw with a dead cell.
    for (auto& cell : m_cells)
        gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(cell->preview), nullptr, nullptr, nullptr);
}

GtkWidget* ColourSchemeGrid::button(ColourScheme scheme) const
{
    // Uses the enumerator's value as the index, which holds only while allColourSchemes lists the
    // schemes in the order of their values from 0. A value beyond the cells makes at() throw.
    return m_cells.at(static_cast<std::size_t>(scheme))->button;
}

void ColourSchemeGrid::addCell(ColourScheme scheme)
{
    auto cell = std::make_unique<Cell>();
    cell->scheme = scheme;
    cell->grid = this;

    cell->preview = gtk_drawing_area_new();
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(cell->preview), kPreviewHeight);
    gtk_widget_set_hexpand(cell->preview, TRUE);
    // The cell's address stays good after the move into m_cells below, because only the unique_ptr
    // moves, not the cell.
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(cell->preview), &ColourSchemeGrid::drawPreview, cell.get(), nullptr);
    // A sketch of the scheme beside its title, which names the button.
    gtk_accessible_update_state(GTK_ACCESSIBLE(cell->preview), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);

    cell->title = gtk_label_new(std::string(title(scheme)).c_str());
    gtk_label_set_xalign(GTK_LABEL(cell->title), 0);
    auto* description = gtk_label_new(std::string(summary(scheme)).c_str());
    gtk_label_set_xalign(GTK_LABEL(description), 0);
    gtk_label_set_wrap(GTK_LABEL(description), TRUE);
    gtk_label_set_lines(GTK_LABEL(description), 2);
    gtk_label_set_ellipsize(GTK_LABEL(description), PANGO_ELLIPSIZE_END);
    gtk_widget_add_css_class(description, "caption");
    gtk_widget_add_css_class(description, "dim-label");

    auto* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_box_append(GTK_BOX(content), cell->preview);
    gtk_box_append(GTK_BOX(content), cell->title);
    gtk_box_append(GTK_BOX(content), description);

    cell->button = gtk_button_new();
    gtk_button_set_child(GTK_BUTTON(cell->button), content);
    gtk_widget_add_css_class(cell->button, "flat");
    // The height of -1 leaves it to the content. Two columns need at least 2 * 140 + 12 = 292 of
    // width.
    gtk_widget_set_size_request(cell->button, kColumnMinimumWidth, -1);
    gtk_widget_set_name(cell->button, ("settings.colourScheme." + std::string(rawValue(scheme))).c_str());
    // Names the button by the title alone, without the description under it.
    gtk_accessible_update_property(GTK_ACCESSIBLE(cell->button), GTK_ACCESSIBLE_PROPERTY_LABEL,
        std::string(title(scheme)).c_str(), -1);
    cell->clicked = connectSignal(cell->button, "clicked", [this, scheme] {
        StoredAppearance(m_settings).setColourScheme(scheme);
    });
    gtk_flow_box_append(GTK_FLOW_BOX(m_flow), cell->button);
    m_cells.push_back(std::move(cell));
}

void ColourSchemeGrid::showChosen()
{
    // Visits all cells, not just the new choice, so that the one chosen before loses its mark.
    for (auto& cell : m_cells) {
        const bool chosen = cell->scheme == m_chosen;
        if (chosen)
            gtk_widget_add_css_class(cell->title, "heading");
        else
            gtk_widget_remove_css_class(cell->title, "heading");
        gtk_accessible_update_state(GTK_ACCESSIBLE(cell->button), GTK_ACCESSIBLE_STATE_SELECTED, chosen, -1);
        // The border that marks the choice is painted by drawPreview, so it changes only with a
        // redraw.
        gtk_widget_queue_draw(cell->preview);
    }
}

void ColourSchemeGrid::drawPreview(GtkDrawingArea* area, cairo_t* cairo, int width, int height, gpointer data)
{
    const auto& cell = *static_cast<Cell*>(data);
    const bool chosen = cell.scheme == cell.grid->m_chosen;
    // The window's accent: the chosen scheme's, or the desktop's for the system scheme.
    const Colour windowAccent = themeAccent(GTK_WIDGET(area));
    // Both variants are drawn whatever the current look, light on the left half and dark on the
    // right.
    const auto light = schemePreview(cell.scheme, /*dark=*/false);
    const auto dark = schemePreview(cell.scheme, /*dark=*/true);

    cairo_save(cairo);
    // The clip rounds the outer corners of the two square-cornered variants. Restoring afterwards
    // lifts it, so it does not cut into the border.
    roundedRectangle(cairo, 0, 0, width, height, kCornerRadius);
    cairo_clip(cairo);
    drawVariant(cairo, light, light.accent.value_or(windowAccent), 0, width / 2.0, height);
    drawVariant(cairo, dark, dark.accent.value_or(windowAccent), width / 2.0, width / 2.0, height);
    cairo_restore(cairo);

    GdkRGBA foreground {};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(area)), &foreground);
    G_GNUC_END_IGNORE_DEPRECATIONS
    const double lineWidth = chosen ? 3 : 1;
    // A stroke is centred on its path, so the path is set in by half the line width: 1.5 for the
    // chosen border of 3, which keeps the whole line inside the area.
    roundedRectangle(cairo, lineWidth / 2, lineWidth / 2, width - lineWidth, height - lineWidth, kCornerRadius);
    if (chosen)
        setSource(cairo, windowAccent);
    else
        cairo_set_source_rgba(cairo, foreground.red, foreground.green, foreground.blue, 0.15);
    cairo_set_line_width(cairo, lineWidth);
    cairo_stroke(cairo);
}

}
