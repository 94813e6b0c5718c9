/*
 * Keeps a UTF-16 copy of a GtkTextBuffer's text and paints styles on the buffer as text tags.
 * Signal handlers carry each insertion and deletion into the copy and note it as an edit, and
 * readers first call synchronize(), which reloads the copy if its length has drifted. Ranges here
 * count UTF-16 units while GTK counts characters, so offsets are converted through the copy at the
 * boundary. During an editing batch, a short resetStyle() is held as one look per unit, later
 * calls inside it change the looks, and applyPending() then writes only the differences to the
 * buffer.
 */
#include <EditorKit/TextBufferSourceStore.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <utility>

namespace ostrel {

// Gives back the reference that the constructor takes with g_object_ref.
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
            // GTK may pass a negative length for text that ends in a null byte. The location still
            // refers to the text before the insertion.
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
    // colorTag() indexes m_colorTags by the enumerator's value, so this list must follow the order
    // of the enum.
    for (auto role : { SourceColor::text, SourceColor::marker, SourceColor::code, SourceColor::link }) {
        const auto& color = m_style.color(role);
        GtkTextTag* tag = nullptr;
        if (!color.empty()) {
            GdkRGBA rgba;
            if (gdk_rgba_parse(&rgba, color.c_str()))
                tag = gtk_text_buffer_create_tag(buffer, nullptr, "foreground-rgba", &rgba, nullptr);
        }
        // A colour that is empty or does not parse still takes its slot, as null, so that later
        // colours keep their index.
        m_colorTags.push_back(tag);
        if (tag)
            m_ownTags.push_back(tag);
    }
}

// The handlers carry a bare pointer to this store, and the buffer can outlive it when others hold
// references, so both must be disconnected here.
TextBufferSourceStore::~TextBufferSourceStore()
{
    g_signal_handler_disconnect(m_buffer.get(), m_insertHandler);
    g_signal_handler_disconnect(m_buffer.get(), m_deleteHandler);
}

void TextBufferSourceStore::synchronize() const
{
    // Only the character counts are compared, which keeps the check cheap enough to run before
    // each read.
    if (std::size_t(gtk_text_buffer_get_char_count(m_buffer.get())) == m_mirror.characterCount())
        return;
    // A slice holds U+FFFC for each embedded picture or widget, so character offsets still line up.
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(m_buffer.get(), &start, &end);
    // TRUE includes invisible text, which the buffer's character count also includes; without it
    // the counts would disagree.
    char* utf8 = gtk_text_buffer_get_slice(m_buffer.get(), &start, &end, TRUE);
    m_mirror.assign(utf8);
    g_free(utf8);
    // Edits noted so far do not lead to the reloaded text, so they are dropped, and no more are
    // recorded until takeEdits() starts a new list.
    m_edits.clear();
    m_editsLost = true;
}

void TextBufferSourceStore::inserting(int atCharacter, std::string_view utf8)
{
    // This runs while the buffer still holds the old text, so the copy and the given offset
    // describe the same state. The edit is made in the copy only after that.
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
    // Cleared after synchronize(), which may itself set the flag; recording starts again from the
    // text as it now stands.
    m_editsLost = false;
    return std::exchange(m_edits, {});
}

// The view does not own its characters; sharedText() returns an owning pointer instead.
std::u16string_view TextBufferSourceStore::text() const
{
    synchronize();
    return m_mirror.text();
}

std::shared_ptr<const std::u16string> TextBufferSourceStore::sharedText() const
{
    synchronize();
    return m_mirror.shared();
}

std::size_t TextBufferSourceStore::utf8Size() const
{
    synchronize();
    return m_mirror.utf8Size();
}

// Converts UTF-16 units to GTK characters. In "a😀b" the b is at unit 3 but at character 2, because
// the emoji takes two units.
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

// Gives no range when there is no view or it is not mapped, since its visible rectangle would then
// say nothing useful.
std::optional<TextRange> TextBufferSourceStore::viewportRange() const
{
    if (!m_view || !gtk_widget_get_mapped(GTK_WIDGET(m_view)))
        return std::nullopt;
    GdkRectangle visible;
    gtk_text_view_get_visible_rect(m_view, &visible);
    GtkTextIter top, bottom;
    gtk_text_view_get_iter_at_location(m_view, &top, visible.x, visible.y);
    gtk_text_view_get_iter_at_location(m_view, &bottom, visible.x + visible.width, visible.y + visible.height);
    // Takes in the rest of the last paragraph. An iterator already at a paragraph's end moves on
    // to the end of the next one.
    gtk_text_iter_forward_to_line_end(&bottom);
    std::size_t start = utf16Offset(gtk_text_iter_get_offset(&top));
    std::size_t end = utf16Offset(gtk_text_iter_get_offset(&bottom));
    // Lines the view has not measured yet have no height: a long text's unmeasured lines all lie
    // at one place, and a view over it would show megabytes. No more than the smallest glyphs could
    // fill the visible area.
    const std::size_t most
        = std::size_t(std::max(visible.width, 0) / 3 + 1) * std::size_t(std::max(visible.height, 0) / 6 + 1);
    // A visible area of 600 by 480 allows at most (200 + 1) * (80 + 1) = 16281 units. The inner
    // max keeps the unsigned subtraction from wrapping if end comes before start.
    return TextRange { start, std::min(std::max(end, start) - start, most) };
}

// The name holds family and size but not bold or italic, which have tags of their own. A tag found
// by name is returned without joining m_ownTags, so one made elsewhere is not removed by this
// store.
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

// May return null when the style gives no usable colour, so callers test the result before
// applying it.
GtkTextTag* TextBufferSourceStore::colorTag(SourceColor color)
{
    return m_colorTags[std::size_t(color)];
}

void TextBufferSourceStore::applyTag(GtkTextTag* tag, TextRange range)
{
    GtkTextIter start, end;
    gtk_text_buffer_get_iter_at_offset(m_buffer.get(), &start, characterOffset(range.location));
    gtk_text_buffer_get_iter_at_offset(m_buffer.get(), &end, characterOffset(range.end()));
    gtk_text_buffer_apply_tag(m_buffer.get(), tag, &start, &end);
}

// Tags that this store did not create stay in place. The null test is needed for m_colorTags,
// which keeps empty slots.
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

// The whole range must lie inside the held one: with 10 to 50 held, 20 to 30 qualifies but 40 to
// 60 does not.
bool TextBufferSourceStore::holdsPending(TextRange range) const
{
    return m_pending && range.location >= m_pending->range.location && range.end() <= m_pending->range.end();
}

// Only the end of the outermost batch writes the held style; a call without an open batch does
// nothing.
void TextBufferSourceStore::endEditing()
{
    if (m_editingDepth > 0 && --m_editingDepth == 0)
        applyPending();
}

void TextBufferSourceStore::resetStyle(TextRange range, const PlatformFont& font, SourceColor color)
{
    // There is room for one held style, so the earlier one is written before another can take its
    // place.
    applyPending();
    // A long range (a paste of a whole document) is styled call by call, not held a look a unit.
    if (m_editingDepth > 0 && range.length <= batchedUnits) {
        // The looks are placed by UTF-16 offset and converted only when written, so the text must
        // stay unchanged while they are held.
        m_pending = PendingStyle { range, std::vector<UnitLook>(range.length, UnitLook { fontTag(font), color, font.bold, font.italic }) };
        return;
    }
    removeOwnTags(range, /*colorsOnly=*/false);
    applyTag(fontTag(font), range);
    if (font.bold)
        applyTag(m_bold, range);
    if (font.italic)
        applyTag(m_italic, range);
    if (GtkTextTag* tag = colorTag(color))
        applyTag(tag, range);
}

void TextBufferSourceStore::addFontTrait(TextRange range, FontTrait trait)
{
    if (holdsPending(range)) {
        for (std::size_t at = range.location; at < range.end(); ++at) {
            auto& look = m_pending->looks[at - m_pending->range.location];
            (trait == FontTrait::bold ? look.bold : look.italic) = true;
        }
        return;
    }
    // A range that reaches outside the held style forces that style out first. Written later, it
    // would remove the trait added here, because its looks do not contain it.
    applyPending();
    applyTag(trait == FontTrait::bold ? m_bold : m_italic, range);
}

void TextBufferSourceStore::setColor(TextRange range, SourceColor color)
{
    if (holdsPending(range)) {
        for (std::size_t at = range.location; at < range.end(); ++at)
            m_pending->looks[at - m_pending->range.location].color = color;
        return;
    }
    applyPending();
    // Colours exclude one another, so the old one goes first. If the new colour has no tag, the
    // range is left without a colour from this store.
    removeOwnTags(range, /*colorsOnly=*/true);
    if (GtkTextTag* tag = colorTag(color))
        applyTag(tag, range);
}

namespace {

// Character ranges, ascending and disjoint.
using Runs = std::vector<std::pair<int, int>>;

// Where `tag` lies in the buffer between two character offsets.
Runs tagRuns(GtkTextBuffer* buffer, GtkTextTag* tag, int from, int to)
{
    Runs runs;
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(buffer, &at, from);
    // Toggles only mark where the tag starts or stops, so the state at the first offset has to be
    // read directly. For a tag on 5 to 12 and a query from 8 to 20, the result is the single run 8
    // to 12.
    bool inside = gtk_text_iter_has_tag(&at, tag);
    int position = from;
    while (position < to) {
        gtk_text_iter_forward_to_tag_toggle(&at, tag);
        const int next = std::min(gtk_text_iter_get_offset(&at), to);
        // No progress means there is nothing further to find, and stopping here prevents an
        // endless loop.
        if (next <= position)
            break;
        if (inside)
            runs.emplace_back(position, next);
        position = next;
        inside = !inside;
    }
    return runs;
}

// The parts of `runs` that `other` does not cover.
Runs without(const Runs& runs, const Runs& other)
{
    // For a run 0 to 10 and others 2 to 4 and 8 to 12, the parts left are 0 to 2 and 4 to 8. Both
    // lists must be ascending and disjoint.
    Runs left;
    auto cut = other.begin();
    for (auto [start, end] : runs) {
        while (cut != other.end() && cut->second <= start)
            ++cut;
        // Walks with a copy of cut, because one covering run can also reach into the next run of
        // the outer loop.
        for (auto next = cut; start < end && next != other.end() && next->first < end; ++next) {
            if (next->first > start)
                left.emplace_back(start, next->first);
            start = std::max(start, next->second);
        }
        if (start < end)
            left.emplace_back(start, end);
    }
    return left;
}

}

void TextBufferSourceStore::applyPending()
{
    if (!m_pending)
        return;
    const PendingStyle pending = std::move(*m_pending);
    // Emptied before the buffer is touched, so a nested call finds nothing held and returns at
    // once.
    m_pending.reset();
    const std::size_t first = pending.range.location;
    const int from = characterOffset(first);
    const int to = characterOffset(pending.range.end());
    // The character runs each tag should cover, found in one pass over the looks: for each of the
    // four kinds of tag (font, colour, bold, italic) the tag a unit wants, and where its run began.
    std::map<GtkTextTag*, Runs> wanted;
    // Each own tag gets an entry even if no unit wants it; its empty list is what makes the tag
    // disappear from the range below.
    for (GtkTextTag* tag : m_ownTags)
        wanted[tag];
    std::array<GtkTextTag*, 4> current {};
    std::array<std::size_t, 4> began {};
    // Ends the open run of one kind. Runs that touch or overlap after conversion to characters are
    // joined, which keeps the list disjoint as without() needs.
    auto close = [&](std::size_t kind, std::size_t end) {
        if (!current[kind])
            return;
        auto& runs = wanted[current[kind]];
        const int start = characterOffset(first + began[kind]);
        const int stop = characterOffset(first + end);
        if (!runs.empty() && runs.back().second >= start)
            runs.back().second = std::max(runs.back().second, stop);
        else if (start < stop)
            runs.emplace_back(start, stop);
    };
    // Goes one step past the last look, where all four tags are null, to close the runs still
    // open. With four looks and bold on the second and third, bold opens at 1 and closes at 3.
    for (std::size_t at = 0; at <= pending.looks.size(); ++at) {
        std::array<GtkTextTag*, 4> tags {};
        if (at < pending.looks.size()) {
            const auto& look = pending.looks[at];
            tags = { look.font, colorTag(look.color), look.bold ? m_bold : nullptr, look.italic ? m_italic : nullptr };
        }
        for (std::size_t kind = 0; kind < tags.size(); ++kind) {
            if (tags[kind] == current[kind])
                continue;
            close(kind, at);
            current[kind] = tags[kind];
            began[kind] = at;
        }
    }
    // Touches only what differs: if a tag lies on 0 to 10 and should lie on 4 to 14, it is applied
    // to 10 to 14 and removed from 0 to 4. Styling that is already right causes no change in the
    // buffer.
    auto change = [&](GtkTextTag* tag, const Runs& runs, bool removes) {
        const Runs present = tagRuns(m_buffer.get(), tag, from, to);
        GtkTextIter start, end;
        for (auto [a, b] : without(runs, present)) {
            gtk_text_buffer_get_iter_at_offset(m_buffer.get(), &start, a);
            gtk_text_buffer_get_iter_at_offset(m_buffer.get(), &end, b);
            gtk_text_buffer_apply_tag(m_buffer.get(), tag, &start, &end);
        }
        if (!removes)
            return;
        for (auto [a, b] : without(present, runs)) {
            gtk_text_buffer_get_iter_at_offset(m_buffer.get(), &start, a);
            gtk_text_buffer_get_iter_at_offset(m_buffer.get(), &end, b);
            gtk_text_buffer_remove_tag(m_buffer.get(), tag, &start, &end);
        }
    };
    const auto own = [&](GtkTextTag* tag) { return std::find(m_ownTags.begin(), m_ownTags.end(), tag) != m_ownTags.end(); };
    for (const auto& [tag, runs] : wanted)
        // A font tag of the same name that another store made is added, never removed.
        change(tag, runs, own(tag));
}

}
