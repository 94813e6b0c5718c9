#include <EditorKit/SourceFindBar.h>

#include <EditorKit/IconButton.h>

#include <gtksourceview/gtksource.h>

#include <string_view>
#include <utility>

namespace ostrel {

std::string sourceFindStatus(bool queryEmpty, std::int64_t count, std::int64_t position)
{
    if (queryEmpty || count < 0)
        return {};
    if (count == 0)
        return "No matches";
    if (position < 1)
        return std::to_string(count) + (count == 1 ? " match" : " matches");
    return std::to_string(position) + " of " + std::to_string(count);
}

namespace {

GtkButton* arrowButton(const char* icon, const char* tooltip, const char* accessibleLabel)
{
    auto* button = flatIconButton(icon, tooltip, accessibleLabel);
    gtk_widget_set_focus_on_click(GTK_WIDGET(button), FALSE);
    return button;
}

}

SourceFindBar::SourceFindBar(GtkSourceBuffer* buffer, GtkTextView* view, std::function<void()> selected)
    : m_buffer(buffer)
    , m_view(view)
    , m_selected(std::move(selected))
{
    m_field = gtk_search_entry_new();
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_field), GTK_ACCESSIBLE_PROPERTY_LABEL, "Find", -1);
    m_status = GTK_LABEL(gtk_label_new(nullptr));
    gtk_widget_add_css_class(GTK_WIDGET(m_status), "dim-label");
    gtk_widget_add_css_class(GTK_WIDGET(m_status), "numeric");
    gtk_label_set_single_line_mode(m_status, TRUE);
    gtk_label_set_width_chars(m_status, 10);
    m_previous = arrowButton("go-up-symbolic", "Previous Match", "Previous match");
    m_next = arrowButton("go-down-symbolic", "Next Match", "Next match");
    auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_append(GTK_BOX(row), m_field);
    gtk_box_append(GTK_BOX(row), GTK_WIDGET(m_status));
    gtk_box_append(GTK_BOX(row), GTK_WIDGET(m_previous));
    gtk_box_append(GTK_BOX(row), GTK_WIDGET(m_next));
    m_bar = GTK_SEARCH_BAR(g_object_ref_sink(gtk_search_bar_new()));
    gtk_search_bar_set_child(m_bar, row);
    gtk_search_bar_connect_entry(m_bar, GTK_EDITABLE(m_field));
    gtk_search_bar_set_show_close_button(m_bar, TRUE);
    m_search = GObjectPtr<GtkSourceSearchContext>::adopt(gtk_source_search_context_new(m_buffer, nullptr));
    gtk_source_search_context_set_highlight(m_search.get(), TRUE);
    // The arrows go round, past the last match to the first, as the reader's find does.
    gtk_source_search_settings_set_wrap_around(gtk_source_search_context_get_settings(m_search.get()), TRUE);

    // Opened from a menu, the field shows a frame later, after the closing menu has handed the
    // keyboard back to what had it before: the field takes it again once it shows.
    m_connections.push_back(connectSignal(m_field, "map", [this] {
        if (std::exchange(m_focusWhenShown, false))
            gtk_widget_grab_focus(m_field);
    }));
    m_connections.push_back(connectSignal(m_field, "search-changed", [this] { searchChanged(); }));
    m_connections.push_back(connectSignal(m_field, "activate", [this] { step(false); }));
    m_connections.push_back(connectSignal(m_field, "next-match", [this] { step(false); }));
    m_connections.push_back(connectSignal(m_field, "previous-match", [this] { step(true); }));
    m_connections.push_back(connectSignal(m_next, "clicked", [this] { step(false); }));
    m_connections.push_back(connectSignal(m_previous, "clicked", [this] { step(true); }));
    m_connections.push_back(connectSignal(m_search.get(), "notify::occurrences-count", [this] { showStatus(); }));
    m_connections.push_back(connectSignal(m_buffer, "mark-set", [this](GtkTextBuffer* buffer, GtkTextIter*, GtkTextMark* mark) {
        if (mark == gtk_text_buffer_get_insert(buffer) || mark == gtk_text_buffer_get_selection_bound(buffer))
            showStatus();
    }));
    // The person going back into the text chooses a place there: the next query begins from it.
    m_connections.push_back(connectSignal(m_view, "notify::has-focus", [this] {
        if (gtk_widget_has_focus(GTK_WIDGET(m_view)))
            forgetOrigin();
    }));
    // A bar closed (Escape, its close button) leaves the selection where it is, the next search
    // beginning where the person then is, and gives the keyboard back to the text.
    m_connections.push_back(connectSignal(m_bar, "notify::search-mode-enabled", [this] {
        if (shown())
            return;
        forgetOrigin();
        auto* root = gtk_widget_get_root(GTK_WIDGET(m_view));
        auto* focus = root ? gtk_root_get_focus(root) : nullptr;
        if (focus && (focus == GTK_WIDGET(m_bar) || gtk_widget_is_ancestor(focus, GTK_WIDGET(m_bar))))
            gtk_widget_grab_focus(GTK_WIDGET(m_view));
    }));
    showStatus();
}

SourceFindBar::~SourceFindBar()
{
    m_connections.clear();
    forgetOrigin();
    g_object_unref(m_bar);
}

GtkWidget* SourceFindBar::widget() const
{
    return GTK_WIDGET(m_bar);
}

void SourceFindBar::show()
{
    const bool opening = !shown();
    gtk_search_bar_set_search_mode(m_bar, TRUE);
    // The bar empties its field as it closes: it opens again with the last query, selected so that
    // typing replaces it, its matches marked and the selection left where the last search put it.
    if (opening && !m_lastQuery.empty() && !*gtk_editable_get_text(GTK_EDITABLE(m_field))) {
        gtk_source_search_settings_set_search_text(gtk_source_search_context_get_settings(m_search.get()), m_lastQuery.c_str());
        m_searchedAlready = m_lastQuery;
        gtk_editable_set_text(GTK_EDITABLE(m_field), m_lastQuery.c_str());
    }
    gtk_widget_grab_focus(m_field);
    gtk_editable_select_region(GTK_EDITABLE(m_field), 0, -1);
    m_focusWhenShown = !gtk_widget_get_mapped(m_field);
}

bool SourceFindBar::shown() const
{
    return gtk_search_bar_get_search_mode(m_bar);
}

void SourceFindBar::searchChanged()
{
    const char* query = gtk_editable_get_text(GTK_EDITABLE(m_field));
    auto* settings = gtk_source_search_context_get_settings(m_search.get());
    // The field's own pause ends after this text was searched for already (by a step, or as the
    // bar opened with it): what that search selected stands.
    if (std::exchange(m_searchedAlready, std::nullopt) == std::optional<std::string>(query ? query : "")) {
        showStatus();
        return;
    }
    gtk_source_search_settings_set_search_text(settings, query && *query ? query : nullptr);
    // The bar empties its field as it closes: that is no search.
    if (!shown())
        return;
    m_lastQuery = query ? query : "";
    auto* buffer = GTK_TEXT_BUFFER(m_buffer);
    GtkTextIter start, end;
    if (!m_originStart) {
        gtk_text_buffer_get_selection_bounds(buffer, &start, &end);
        m_originStart = gtk_text_buffer_create_mark(buffer, nullptr, &start, TRUE);
        m_originEnd = gtk_text_buffer_create_mark(buffer, nullptr, &end, FALSE);
    }
    gtk_text_buffer_get_iter_at_mark(buffer, &start, m_originStart);
    gtk_text_buffer_get_iter_at_mark(buffer, &end, m_originEnd);
    GtkTextIter matchStart, matchEnd;
    gboolean wrapped = FALSE;
    if (query && *query && gtk_source_search_context_forward(m_search.get(), &start, &matchStart, &matchEnd, &wrapped))
        select(&matchStart, &matchEnd);
    else
        select(&start, &end);
    showStatus();
}

const char* SourceFindBar::searchedText() const
{
    const char* text = gtk_source_search_settings_get_search_text(gtk_source_search_context_get_settings(m_search.get()));
    return text ? text : "";
}

void SourceFindBar::step(bool backward)
{
    // Return or an arrow within the field's pause after typing: search for what it shows first.
    const char* query = gtk_editable_get_text(GTK_EDITABLE(m_field));
    if (shown() && std::string_view(query ? query : "") != std::string_view(searchedText())) {
        searchChanged();
        m_searchedAlready = query ? query : "";
    }
    auto* buffer = GTK_TEXT_BUFFER(m_buffer);
    GtkTextIter start, end;
    gtk_text_buffer_get_selection_bounds(buffer, &start, &end);
    GtkTextIter matchStart, matchEnd;
    gboolean wrapped = FALSE;
    const gboolean found = backward
        ? gtk_source_search_context_backward(m_search.get(), &start, &matchStart, &matchEnd, &wrapped)
        : gtk_source_search_context_forward(m_search.get(), &end, &matchStart, &matchEnd, &wrapped);
    if (found)
        select(&matchStart, &matchEnd);
}

void SourceFindBar::select(const GtkTextIter* start, const GtkTextIter* end)
{
    gtk_text_buffer_select_range(GTK_TEXT_BUFFER(m_buffer), start, end);
    GtkTextIter shown = *start;
    gtk_text_view_scroll_to_iter(m_view, &shown, 0.1, FALSE, 0, 0);
    if (m_selected)
        m_selected();
}

void SourceFindBar::forgetOrigin()
{
    auto* buffer = GTK_TEXT_BUFFER(m_buffer);
    for (auto** mark : { &m_originStart, &m_originEnd }) {
        if (*mark)
            gtk_text_buffer_delete_mark(buffer, *mark);
        *mark = nullptr;
    }
}

void SourceFindBar::showStatus()
{
    const char* query = gtk_editable_get_text(GTK_EDITABLE(m_field));
    const bool empty = !query || !*query;
    const gint count = empty ? 0 : gtk_source_search_context_get_occurrences_count(m_search.get());
    gint position = 0;
    if (!empty && count > 0) {
        GtkTextIter start, end;
        gtk_text_buffer_get_selection_bounds(GTK_TEXT_BUFFER(m_buffer), &start, &end);
        position = gtk_source_search_context_get_occurrence_position(m_search.get(), &start, &end);
    }
    const auto text = sourceFindStatus(empty, count, position);
    gtk_label_set_text(m_status, text.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_status), GTK_ACCESSIBLE_PROPERTY_LABEL,
        text.empty() ? "No search" : text.c_str(), -1);
    const bool steps = !empty && count > 0;
    gtk_widget_set_sensitive(GTK_WIDGET(m_previous), steps);
    gtk_widget_set_sensitive(GTK_WIDGET(m_next), steps);
}

}
