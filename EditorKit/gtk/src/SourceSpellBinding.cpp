/*
 * Underlines misspelled words in a text view and offers corrections for them in its right-click
 * menu. schedule() puts off a check until the main loop is idle, and checkVisible() then tags the
 * wrong words in the lines around the visible part. The tag in the buffer is the record of what is
 * misspelled: a right click looks its place up there, and the word found is kept in m_menuWord for
 * the menu's actions. Those change the text or the checker, forget the word and check again.
 * Offsets here are UTF-16 units, turned into the buffer's character offsets by the store.
 */
#include <EditorKit/SourceSpellBinding.h>

#include <EditorKit/SourceStyler.h>
#include <EditorKit/SpellChecker.h>
#include <EditorKit/TextBufferSourceStore.h>
#include <EditorKit/Utf16.h>

#include <gtk/gtk.h>

#include <algorithm>

namespace ostrel {

namespace {

constexpr std::size_t suggestionLimit = 5;

}

SourceSpellBinding::SourceSpellBinding(GtkTextView* view, TextBufferSourceStore& store, SourceStyler& styler, SpellChecker& checker)
    : m_view(view)
    , m_store(store)
    , m_styler(styler)
    , m_checker(checker)
{
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    GdkRGBA red { 0.87f, 0.16f, 0.16f, 1.0f };
    // The name has to be free in the buffer's tag table, so a buffer takes one such binding.
    m_tag = gtk_text_buffer_create_tag(buffer, "ostrel-misspelled", "underline", PANGO_UNDERLINE_ERROR, "underline-rgba", &red, nullptr);

    m_actions = GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new());
    GSimpleAction* replace = g_simple_action_new("replace", G_VARIANT_TYPE_STRING);
    // The string is copied into replaceWord()'s argument, so it outlives the menu item that
    // carried it when the menu is emptied there.
    m_connections.push_back(connectSignal(replace, "activate", [this](GSimpleAction*, GVariant* parameter) {
        replaceWord(g_variant_get_string(parameter, nullptr));
    }));
    g_action_map_add_action(G_ACTION_MAP(m_actions.get()), G_ACTION(replace));
    g_object_unref(replace);
    GSimpleAction* ignore = g_simple_action_new("ignore", nullptr);
    m_connections.push_back(connectSignal(ignore, "activate", [this] { ignoreWord(); }));
    g_action_map_add_action(G_ACTION_MAP(m_actions.get()), G_ACTION(ignore));
    g_object_unref(ignore);
    gtk_widget_insert_action_group(GTK_WIDGET(view), "spell", G_ACTION_GROUP(m_actions.get()));

    m_menu = GObjectPtr<GMenu>::adopt(g_menu_new());
    gtk_text_view_set_extra_menu(view, G_MENU_MODEL(m_menu.get()));

    // A right click first prepares the suggestions for the word under the pointer.
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
    // In the capture phase this runs before the view's own handling of the press, so the menu is
    // filled by the time it opens.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    m_connections.push_back(connectSignal(click, "pressed", [this](GtkGestureClick*, int, double x, double y) {
        int bufferX = 0, bufferY = 0;
        gtk_text_view_window_to_buffer_coords(m_view, GTK_TEXT_WINDOW_WIDGET, int(x), int(y), &bufferX, &bufferY);
        GtkTextIter iter;
        // A press away from the text has no position. The largest offset stands in for it: it lies
        // past the end of any range, so prepareMenu() only empties the menu.
        if (gtk_text_view_get_iter_at_location(m_view, &iter, bufferX, bufferY))
            prepareMenu(m_store.utf16Offset(gtk_text_iter_get_offset(&iter)));
        else
            prepareMenu(std::size_t(-1));
    }));
    gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(click));
}

SourceSpellBinding::~SourceSpellBinding()
{
    // The idle source holds a bare pointer to this object and must not fire after it is gone.
    if (m_idle)
        g_source_remove(m_idle);
    gtk_widget_insert_action_group(GTK_WIDGET(m_view), "spell", nullptr);
    gtk_text_view_set_extra_menu(m_view, nullptr);
}

void SourceSpellBinding::schedule()
{
    // Calls made while a check is waiting fold into that one.
    if (m_idle)
        return;
    m_idle = g_idle_add_full(G_PRIORITY_LOW,
        +[](gpointer data) -> gboolean {
            auto* self = static_cast<SourceSpellBinding*>(data);
            // Cleared before the check, as the source ends with this call: a schedule() from here
            // on starts a new one, and the destructor does not remove an id that is spent.
            self->m_idle = 0;
            self->checkVisible();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void SourceSpellBinding::checkVisible()
{
    const auto text = m_store.text();
    const TextRange visible = m_store.viewportRange().value_or(TextRange { 0, std::min(text.size(), SourceStyler::unknownViewportWindow) });
    // Whole lines around the visible part, so a word cut at the edge is checked whole.
    std::size_t from = std::min(visible.location, text.size());
    // With "one\ntwo\nsix" and only offset 5 visible, the start goes back to 4 and the end on to
    // 7, so "two" is checked whole.
    while (from > 0 && text[from - 1] != u'\n')
        --from;
    std::size_t to = std::min(visible.end(), text.size());
    while (to < text.size() && text[to] != u'\n')
        ++to;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(m_view);
    GtkTextIter start, end;
    gtk_text_buffer_get_iter_at_offset(buffer, &start, m_store.characterOffset(from));
    gtk_text_buffer_get_iter_at_offset(buffer, &end, m_store.characterOffset(to));
    // Old underlines go first, so a word since corrected loses its own. Those outside these lines
    // stay until they are checked in turn.
    gtk_text_buffer_remove_tag(buffer, m_tag, &start, &end);
    for (const auto& word : wordsToCheck(text, { from, to - from }, m_styler.fences())) {
        if (m_checker.isCorrect(toUtf8(text.substr(word.location, word.length))))
            continue;
        gtk_text_buffer_get_iter_at_offset(buffer, &start, m_store.characterOffset(word.location));
        gtk_text_buffer_get_iter_at_offset(buffer, &end, m_store.characterOffset(word.end()));
        gtk_text_buffer_apply_tag(buffer, m_tag, &start, &end);
    }
}

std::vector<TextRange> SourceSpellBinding::misspelledRanges() const
{
    std::vector<TextRange> ranges;
    GtkTextIter iter;
    gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(m_view), &iter);
    std::size_t start = 0;
    // The search below finds toggles after the iterator, never one at it, so a tag that begins at
    // offset 0 has to be noticed here.
    bool open = gtk_text_iter_starts_tag(&iter, m_tag);
    while (gtk_text_iter_forward_to_tag_toggle(&iter, m_tag)) {
        const std::size_t offset = m_store.utf16Offset(gtk_text_iter_get_offset(&iter));
        if (gtk_text_iter_starts_tag(&iter, m_tag)) {
            start = offset;
            open = true;
        } else if (open) {
            ranges.push_back({ start, offset - start });
            open = false;
        }
    }
    return ranges;
}

std::optional<TextRange> SourceSpellBinding::misspelledWordAt(std::size_t offset) const
{
    for (const auto& range : misspelledRanges()) {
        // Both ends count: a word at {4, 3} is found from offset 4 to 7, just after its last
        // letter.
        if (offset >= range.location && offset <= range.end())
            return range;
    }
    return std::nullopt;
}

std::vector<std::string> SourceSpellBinding::prepareMenu(std::size_t offset)
{
    g_menu_remove_all(m_menu.get());
    m_menuWord = misspelledWordAt(offset);
    if (!m_menuWord)
        return {};
    const auto word = toUtf8(m_store.text().substr(m_menuWord->location, m_menuWord->length));
    auto suggestions = m_checker.suggestions(word, suggestionLimit);
    GMenu* section = g_menu_new();
    for (const auto& suggestion : suggestions) {
        GMenuItem* item = g_menu_item_new(suggestion.c_str(), nullptr);
        g_menu_item_set_action_and_target_value(item, "spell.replace", g_variant_new_string(suggestion.c_str()));
        g_menu_append_item(section, item);
        g_object_unref(item);
    }
    // The group has no action named "none", so this entry shows as insensitive.
    if (suggestions.empty())
        g_menu_append(section, "No Guesses Found", "spell.none");
    g_menu_append(section, "Ignore Spelling", "spell.ignore");
    g_menu_append_section(m_menu.get(), nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    return suggestions;
}

void SourceSpellBinding::replaceWord(const std::string& replacement)
{
    if (!m_menuWord)
        return;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(m_view);
    GtkTextIter start, end;
    // One user action around both changes makes the replacement a single step to undo.
    gtk_text_buffer_begin_user_action(buffer);
    gtk_text_buffer_get_iter_at_offset(buffer, &start, m_store.characterOffset(m_menuWord->location));
    gtk_text_buffer_get_iter_at_offset(buffer, &end, m_store.characterOffset(m_menuWord->end()));
    gtk_text_buffer_delete(buffer, &start, &end);
    // The deletion leaves `start` valid at the place where the word was, so it serves for the
    // insertion.
    gtk_text_buffer_insert(buffer, &start, replacement.data(), int(replacement.size()));
    gtk_text_buffer_end_user_action(buffer);
    // The offsets described the text before the replacement and must not be used again.
    m_menuWord.reset();
    g_menu_remove_all(m_menu.get());
    checkVisible();
}

void SourceSpellBinding::ignoreWord()
{
    if (!m_menuWord)
        return;
    // The word is read from the text before its range is forgotten.
    m_checker.ignore(toUtf8(m_store.text().substr(m_menuWord->location, m_menuWord->length)));
    m_menuWord.reset();
    g_menu_remove_all(m_menu.get());
    checkVisible();
}

}
