// Focus mode of the source editor: everything outside the paragraph being written is drawn faded.
// The fading is one buffer tag, which the buffer's undo history never records.
#include <EditorKit/SourceTextController.h>

#include <EditorKit/FocusRange.h>
#include <EditorKit/TextBufferSourceStore.h>

#include <gtksourceview/gtksource.h>

#include <algorithm>
#include <cstring>

namespace ostrel {

namespace {

bool increasesContrast(GtkWidget* widget)
{
    gchar* theme = nullptr;
    g_object_get(gtk_widget_get_settings(widget), "gtk-theme-name", &theme, nullptr);
    // A substring match, so a variant such as "HighContrastInverse" counts too; a null name gives
    // false.
    const bool high = theme && std::strstr(theme, "HighContrast");
    g_free(theme);
    return high;
}

}

void SourceTextController::setFocusesParagraph(bool focuses)
{
    if (focuses == m_focusesParagraph)
        return;
    m_focusesParagraph = focuses;
    refreshFocus();
}

void SourceTextController::setFadedOpacity(double opacity)
{
    if (opacity == m_fadedOpacity)
        return;
    m_fadedOpacity = opacity;
    // While the mode is off the new value is only stored; refreshFocus reads it once the mode is
    // switched on.
    if (m_focusesParagraph)
        refreshFocus();
}

double SourceTextController::textColorAlpha(double opacity) const
{
    // A floor, not a fixed value: 0.3 becomes 0.6, while 0.8 stays 0.8.
    if (increasesContrast(GTK_WIDGET(m_view.get())))
        return std::max(0.6, opacity);
    return opacity;
}

// Rebuilds the fade from nothing: the old tag comes off the whole buffer first, or text faded for
// the last paragraph would stay faded inside the new one.
void SourceTextController::refreshFocus()
{
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(m_buffer.get());
    GtkTextIter start, end;
    if (m_fadeApplied) {
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        gtk_text_buffer_remove_tag(buffer, m_fadedTag, &start, &end);
        m_fadeApplied = false;
    }
    if (!m_focusesParagraph)
        return;
    const auto text = m_store->text();
    const TextRange paragraph = FocusRange::paragraph(text, selectedRange());

    GdkRGBA color;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(m_view.get())), &color);
    G_GNUC_END_IGNORE_DEPRECATIONS
    color.alpha = float(textColorAlpha(m_fadedOpacity));
    g_object_set(m_fadedTag, "foreground-rgba", &color, nullptr);
    // Above the styling's colour tags, which are made later and on demand.
    GtkTextTagTable* table = gtk_text_buffer_get_tag_table(buffer);
    // Priorities run from 0 to the table's size less one, and each tag added takes the top, so
    // this one is raised again at every refresh.
    gtk_text_tag_set_priority(m_fadedTag, gtk_text_tag_table_get_size(table) - 1);

    // Takes UTF-16 offsets, which characterOffset turns into the character offsets GTK counts in.
    // With 100 units of text and a paragraph at 40 of length 20, it runs for 0 to 40 and 60 to
    // 100.
    auto fade = [&](std::size_t from, std::size_t to) {
        gtk_text_buffer_get_iter_at_offset(buffer, &start, characterOffset(from));
        gtk_text_buffer_get_iter_at_offset(buffer, &end, characterOffset(to));
        gtk_text_buffer_apply_tag(buffer, m_fadedTag, &start, &end);
        m_fadeApplied = true;
    };
    if (paragraph.location > 0)
        fade(0, paragraph.location);
    if (paragraph.end() < text.size())
        fade(paragraph.end(), text.size());
}

// Reads the ranges back from the buffer's tag toggles, in UTF-16 units, not from the paragraph
// last computed.
std::vector<TextRange> SourceTextController::fadedRanges() const
{
    std::vector<TextRange> ranges;
    GtkTextIter iter;
    gtk_text_buffer_get_start_iter(GTK_TEXT_BUFFER(m_buffer.get()), &iter);
    std::size_t start = 0;
    // The search below looks only past the iterator, so a fade starting at offset 0 has to be
    // noticed here.
    bool open = gtk_text_iter_has_tag(&iter, m_fadedTag);
    while (gtk_text_iter_forward_to_tag_toggle(&iter, m_fadedTag)) {
        const std::size_t offset = m_store->utf16Offset(gtk_text_iter_get_offset(&iter));
        if (gtk_text_iter_starts_tag(&iter, m_fadedTag)) {
            start = offset;
            open = true;
        } else if (open) {
            ranges.push_back({ start, offset - start });
            open = false;
        }
    }
    // A range with no closing toggle found runs to the text's end.
    if (open)
        ranges.push_back({ start, m_store->text().size() - start });
    return ranges;
}

}
