/*
 * Shows two versions of a document side by side in a modal window and lets the user keep one, take
 * the other or close. Each side's diff lines become marked strings, held in a string list model
 * and drawn by a list view through the setup and bind callbacks. The buttons and the window's
 * close request only call the actions handed in; the window itself stays up until the sheet is
 * destroyed. The signal handlers point into this object, so it must stay at one address while they
 * are connected.
 */
#include <DocumentView/ConflictReviewSheet.h>

#include <PlatformKit/MainLoop.h>

namespace ostrel {

namespace {

// A row's string: its mark, a unit separator, its text.
constexpr char separator = '\x1f';

// Builds a row's empty widgets, the mark first and the text second. bindRow() finds the labels by
// that order, so a widget put before or between them would break it.
void setupRow(GtkSignalListItemFactory*, GtkListItem* item, gpointer)
{
    auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_margin_start(row, 12);
    gtk_widget_set_margin_end(row, 12);
    gtk_widget_set_hexpand(row, TRUE);
    auto* mark = gtk_label_new(nullptr);
    gtk_widget_add_css_class(mark, "dim-label");
    gtk_widget_add_css_class(mark, "monospace");
    auto* text = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_label_set_wrap(GTK_LABEL(text), FALSE);
    gtk_widget_add_css_class(text, "monospace");
    gtk_box_append(GTK_BOX(row), mark);
    gtk_box_append(GTK_BOX(row), text);
    gtk_list_item_set_child(item, row);
}

// GTK reuses a row's widgets for other lines as the list scrolls, so whatever is set here for one
// kind of line must be undone for the other.
void bindRow(GtkSignalListItemFactory*, GtkListItem* item, gpointer)
{
    auto* row = gtk_list_item_get_child(item);
    auto* object = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
    std::string value = gtk_string_object_get_string(object);
    // The first separator is the one rows() put in, as no mark contains it; a separator within the
    // line's own text stays in the text. A plus sign, the separator and "abc" split into "+" and
    // "abc".
    auto at = value.find(separator);
    std::string mark = value.substr(0, at);
    std::string text = value.substr(at + 1);
    auto* markLabel = gtk_widget_get_first_child(row);
    auto* textLabel = gtk_widget_get_next_sibling(markLabel);
    gtk_label_set_text(GTK_LABEL(markLabel), mark.c_str());
    // An empty line keeps its height.
    gtk_label_set_text(GTK_LABEL(textLabel), text.empty() ? " " : text.c_str());
    // rows() gives an unchanged line a single space as its mark, so one test serves both columns,
    // whatever sign each uses for a change.
    const bool changed = mark != " ";
    if (changed) {
        gtk_widget_add_css_class(row, "conflict-changed");
        gtk_accessible_update_property(GTK_ACCESSIBLE(markLabel), GTK_ACCESSIBLE_PROPERTY_LABEL, "Changed", -1);
    } else {
        // Without this, a row that last showed a changed line would keep its tint and its
        // "Changed" label on an unchanged one.
        gtk_widget_remove_css_class(row, "conflict-changed");
        gtk_accessible_reset_property(GTK_ACCESSIBLE(markLabel), GTK_ACCESSIBLE_PROPERTY_LABEL);
    }
}

// The style is added to the display, not to a window, so once per process is enough for every
// later sheet.
void installStyle()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    auto* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, ".conflict-changed { background-color: alpha(@accent_bg_color, 0.15); }", -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display holds its own reference to the provider.
    g_object_unref(provider);
}

}

// Makes one string per line, in order. A changed "abc" becomes a minus sign (U+2212), the
// separator and "abc" on my side, and the same with a plus sign on theirs; unchanged, it starts
// with a space on both.
std::vector<std::string> ConflictReviewSheet::rows(const std::vector<ConflictDiff::Line>& lines, bool mine)
{
    std::vector<std::string> result;
    result.reserve(lines.size());
    for (const auto& line : lines)
        result.push_back(std::string(line.changed ? (mine ? "\u2212" : "+") : " ") + separator + line.text);
    return result;
}

ConflictReviewSheet::ConflictReviewSheet(GtkWindow* parent, const ConflictDiff& diff, Actions actions)
    : m_window(refGObject(GTK_WINDOW(gtk_window_new())))
    , m_actions(std::move(actions))
{
    installStyle();
    auto* window = m_window.get();
    gtk_window_set_title(window, "Review Changes");
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_transient_for(window, parent);
    gtk_window_set_default_size(window, 760, 480);
    gtk_widget_set_size_request(GTK_WIDGET(window), 760, 480);

    auto* header = gtk_header_bar_new();
    gtk_header_bar_set_show_title_buttons(GTK_HEADER_BAR(header), FALSE);
    // The click handler keeps a pointer to the action member, not a copy, and tests it at each
    // click: an empty action makes the button do nothing.
    auto addButton = [&](const char* label, bool start, std::function<void()>* run) {
        auto* button = gtk_button_new_with_label(label);
        if (start)
            gtk_header_bar_pack_start(GTK_HEADER_BAR(header), button);
        else
            gtk_header_bar_pack_end(GTK_HEADER_BAR(header), button);
        m_buttons.push_back(GTK_BUTTON(button));
        m_connections.push_back(connectSignal(button, "clicked", [run] {
            if (*run)
                (*run)();
        }));
        return button;
    };
    addButton("Close", true, &m_actions.close);
    // Packed from the end: Keep Mine rightmost, Take Theirs before it.
    auto* keep = addButton("Keep Mine", false, &m_actions.keepMine);
    gtk_widget_add_css_class(keep, "suggested-action");
    addButton("Take Theirs", false, &m_actions.takeTheirs);
    gtk_window_set_titlebar(window, header);

    auto* columns = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // Both halves get the same width; the vertical separator takes its room from the right one.
    gtk_box_set_homogeneous(GTK_BOX(columns), TRUE);
    gtk_box_append(GTK_BOX(columns), column("Mine", diff.mine, true));
    auto* right = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_append(GTK_BOX(right), gtk_separator_new(GTK_ORIENTATION_VERTICAL));
    auto* theirs = column("Theirs", diff.theirs, false);
    gtk_widget_set_hexpand(theirs, TRUE);
    gtk_box_append(GTK_BOX(right), theirs);
    gtk_box_append(GTK_BOX(columns), right);
    gtk_window_set_child(window, columns);
    m_connections.push_back(connectSignal(window, "close-request", [this](GtkWindow*) -> gboolean {
        if (m_actions.close)
            m_actions.close();
        // TRUE stops GTK's default handling, which would destroy the window while this object
        // still uses it.
        return TRUE;
    }));
    gtk_window_present(window);
}

ConflictReviewSheet::~ConflictReviewSheet()
{
    // The handlers go first, so none can run against a sheet that is being torn down.
    m_connections.clear();
    gtk_window_destroy(m_window.get());
}

GtkWidget* ConflictReviewSheet::column(const char* title, const std::vector<ConflictDiff::Line>& lines, bool mine)
{
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    auto* heading = gtk_label_new(title);
    gtk_widget_add_css_class(heading, "heading");
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    gtk_widget_set_margin_start(heading, 12);
    gtk_widget_set_margin_top(heading, 8);
    gtk_widget_set_margin_bottom(heading, 8);
    gtk_box_append(GTK_BOX(box), heading);
    gtk_box_append(GTK_BOX(box), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));

    auto* strings = gtk_string_list_new(nullptr);
    for (const auto& row : rows(lines, mine))
        gtk_string_list_append(strings, row.c_str());
    auto* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(setupRow), nullptr);
    g_signal_connect(factory, "bind", G_CALLBACK(bindRow), nullptr);
    // The list view builds rows as they scroll into sight.
    auto* list = gtk_list_view_new(GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(strings))), factory);
    gtk_accessible_update_property(GTK_ACCESSIBLE(list), GTK_ACCESSIBLE_PROPERTY_LABEL, title, -1);
    auto* scroll = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroll), list);
    gtk_widget_set_vexpand(scroll, TRUE);
    gtk_box_append(GTK_BOX(box), scroll);
    return box;
}

GtkButton* ConflictReviewSheet::button(const std::string& label) const
{
    for (auto* button : m_buttons) {
        if (label == gtk_button_get_label(button))
            return button;
    }
    return nullptr;
}

}
