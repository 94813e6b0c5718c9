#include <EditorKit/TextBufferSourceStore.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace ostrel {

void TextBufferSourceStore::BufferDeleter::operator()(GtkTextBuffer* buffer) const
{
    g_object_unref(buffer);
}

TextBufferSourceStore::TextBufferSourceStore(GtkTextBuffer* buffer, PlatformFont font, SourceStyle style, GtkTextView* view)
    : m_buffer(GTK_TEXT_BUFFER(g_object_ref(buffer)))
    , m_view(view)
    , m_font(std::move(font))
    , m_style(std::move(style))
{
    // Before the buffer's own handlers, so the copy is current when "changed" is emitted.
    m_insertHandler = g_signal_connect(buffer, "insert-text",
        G_CALLBACK(+[](GtkTextBuffer*, GtkTextIter* location, char* text, int length, TextBufferSourceStore* self) {
            self->inserting(gtk_text_iter_get_offset(location), std::string_view(text, length < 0 ? std::strlen(text) : std::size_t(length)));
        }),
        this);
    m_deleteHandler = g_signal_connect(buffer, "delete-range",
        G_CALLBACK(+[](GtkTextBuffer*, GtkTextIter* start, GtkTextIter* end, TextBufferSourceStore* self) {
            self->deleting(gtk_text_iter_get_offset(start), gtk_text_iter_get_offset(end));
        }),
        this);
    m_bold = gtk_text_buffer_create_tag(buffer, nullptr, "weight", PANGO_WEIGHT_BOLD, nullptr);
    m_italic = gtk_text_buffer_create_tag(buffer, nullptr, "style", PANGO_STYLE_ITALIC, nullptr);
    m_ownTags = { m_bold, m_italic };
    for (auto role : { SourceColor::text, SourceColor::marker, SourceColor::code, SourceColor::link }) {
        const auto& color = m_style.color(role);
        GtkTextTag* tag = nullptr;
        if (!color.empty()) {
            GdkRGBA rgba;
            if (gdk_rgba_parse(&rgba, color.c_str()))
                tag = gtk_text_buffer_create_tag(buffer, nullptr, "foreground-rgba", &rgba, nullptr);
        }
        m_colorTags.push_back(tag);
        if (tag)
            m_ownTags.push_back(tag);
    }
}

TextBufferSourceStore::~TextBufferSourceStore()
{
    g_signal_handler_disconnect(m_buffer.get(), m_insertHandler);
    g_signal_handler_disconnect(m_buffer.get(), m_deleteHandler);
}

void TextBufferSourceStore::synchronize() const
{
    if (std::size_t(gtk_text_buffer_get_char_count(m_buffer.get())) == m_mirror.characterCount())
        return;
    // A slice holds U+FFFC for each embedded picture or widget, so character offsets still line up.
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(m_buffer.get(), &start, &end);
    char* utf8 = gtk_text_buffer_get_slice(m_buffer.get(), &start, &end, TRUE);
    m_mirror.assign(utf8);
    g_free(utf8);
    m_edits.clear();
    m_editsLost = true;
}

void TextBufferSourceStore::inserting(int atCharacter, std::string_view utf8)
{
    synchronize();
    auto edit = m_mirror.insert(std::size_t(std::max(0, atCharacter)), utf8);
    if (!m_editsLost)
        m_edits.push_back(edit);
}

void TextBufferSourceStore::deleting(int fromCharacter, int toCharacter)
{
    synchronize();
    auto edit = m_mirror.erase(std::size_t(std::max(0, fromCharacter)), std::size_t(std::max(0, toCharacter)));
    if (!m_editsLost)
        m_edits.push_back(edit);
}

std::vector<CharacterEdit> TextBufferSourceStore::takeEdits()
{
    synchronize();
    m_editsLost = false;
    return std::exchange(m_edits, {});
}

std::u16string_view TextBufferSourceStore::text() const
{
    synchronize();
    return m_mirror.text();
}

int TextBufferSourceStore::characterOffset(std::size_t offset) const
{
    synchronize();
    return int(m_mirror.characterOffset(offset));
}

std::size_t TextBufferSourceStore::utf16Offset(int characterOffset) const
{
    synchronize();
    return m_mirror.utf16Offset(std::size_t(std::max(0, characterOffset)));
}

std::optional<TextRange> TextBufferSourceStore::viewportRange() const
{
    if (!m_view || !gtk_widget_get_mapped(GTK_WIDGET(m_view)))
        return std::nullopt;
    GdkRectangle visible;
    gtk_text_view_get_visible_rect(m_view, &visible);
    GtkTextIter top, bottom;
    gtk_text_view_get_iter_at_location(m_view, &top, visible.x, visible.y);
    gtk_text_view_get_iter_at_location(m_view, &bottom, visible.x + visible.width, visible.y + visible.height);
    gtk_text_iter_forward_to_line_end(&bottom);
    std::size_t start = utf16Offset(gtk_text_iter_get_offset(&top));
    std::size_t end = utf16Offset(gtk_text_iter_get_offset(&bottom));
    return TextRange { start, std::max(end, start) - start };
}

GtkTextTag* TextBufferSourceStore::fontTag(const PlatformFont& font)
{
    const std::string name = "ostrel-font:" + font.family + ":" + std::to_string(font.size);
    GtkTextTagTable* table = gtk_text_buffer_get_tag_table(m_buffer.get());
    if (GtkTextTag* existing = gtk_text_tag_table_lookup(table, name.c_str()))
        return existing;
    GtkTextTag* tag = gtk_text_buffer_create_tag(m_buffer.get(), name.c_str(), "family", font.family.c_str(),
        "size-points", font.size, nullptr);
    // Font tags sit below the trait tags so that bold and italic still show.
    gtk_text_tag_set_priority(tag, 0);
    m_ownTags.push_back(tag);
    return tag;
}

GtkTextTag* TextBufferSourceStore::colorTag(SourceColor color)
{
    return m_colorTags[std::size_t(color)];
}

void TextBufferSourceStore::removeOwnTags(TextRange range, bool colorsOnly)
{
    GtkTextIter start, end;
    gtk_text_buffer_get_iter_at_offset(m_buffer.get(), &start, characterOffset(range.location));
    gtk_text_buffer_get_iter_at_offset(m_buffer.get(), &end, characterOffset(range.end()));
    for (GtkTextTag* tag : colorsOnly ? m_colorTags : m_ownTags) {
        if (tag)
            gtk_text_buffer_remove_tag(m_buffer.get(), tag, &start, &end);
    }
}

void TextBufferSourceStore::resetStyle(TextRange range, const PlatformFont& font, SourceColor color)
{
    removeOwnTags(range, /*colorsOnly=*/false);
    GtkTextIter start, end;
    gtk_text_buffer_get_iter_at_offset(m_buffer.get(), &start, characterOffset(range.location));
    gtk_text_buffer_get_iter_at_offset(m_buffer.get(), &end, characterOffset(range.end()));
    gtk_text_buffer_apply_tag(m_buffer.get(), fontTag(font), &start, &end);
    if (font.bold)
        gtk_text_buffer_apply_tag(m_buffer.get(), m_bold, &start, &end);
    if (font.italic)
        gtk_text_buffer_apply_tag(m_buffer.get(), m_italic, &start, &end);
    if (GtkTextTag* tag = colorTag(color))
        gtk_text_buffer_apply_tag(m_buffer.get(), tag, &start, &end);
}

void TextBufferSourceStore::addFontTrait(TextRange range, FontTrait trait)
{
    GtkTextIter start, end;
    gtk_text_buffer_get_iter_at_offset(m_buffer.get(), &start, characterOffset(range.location));
    gtk_text_buffer_get_iter_at_offset(m_buffer.get(), &end, characterOffset(range.end()));
    gtk_text_buffer_apply_tag(m_buffer.get(), trait == FontTrait::bold ? m_bold : m_italic, &start, &end);
}

void TextBufferSourceStore::setColor(TextRange range, SourceColor color)
{
    removeOwnTags(range, /*colorsOnly=*/true);
    if (GtkTextTag* tag = colorTag(color)) {
        GtkTextIter start, end;
        gtk_text_buffer_get_iter_at_offset(m_buffer.get(), &start, characterOffset(range.location));
        gtk_text_buffer_get_iter_at_offset(m_buffer.get(), &end, characterOffset(range.end()));
        gtk_text_buffer_apply_tag(m_buffer.get(), tag, &start, &end);
    }
}

}
