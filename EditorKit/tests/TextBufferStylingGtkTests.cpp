#include <EditorKit/SourceStyler.h>
#include <EditorKit/TextBufferSourceStore.h>

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {
namespace {

class TextBufferStylingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()); }
    void SetUp() override { buffer = gtk_text_buffer_new(nullptr); }
    void TearDown() override { g_object_unref(buffer); }

    bool hasTagWith(int offset, const char* property)
    {
        GtkTextIter iter;
        gtk_text_buffer_get_iter_at_offset(buffer, &iter, offset);
        GSList* tags = gtk_text_iter_get_tags(&iter);
        bool found = false;
        for (GSList* item = tags; item; item = item->next) {
            gboolean set = FALSE;
            std::string flag = std::string(property) + "-set";
            g_object_get(item->data, flag.c_str(), &set, nullptr);
            found = found || set;
        }
        g_slist_free(tags);
        return found;
    }
    GtkTextBuffer* buffer = nullptr;
};

TEST_F(TextBufferStylingTest, TagsFollowTheSpans)
{
    // The emoji takes two UTF-16 units but one buffer character: offsets after it must still line up.
    gtk_text_buffer_set_text(buffer, "\xF0\x9F\x98\x80 **bold** *em* `c`\n***both***\nplain", -1);
    TextBufferSourceStore store(buffer, { "DejaVu Sans Mono", 12 });
    SourceStyler styler(store);
    styler.restyleAll();

    // Character offsets: emoji 0, space 1, "**" 2-3, "bold" 4-7, "**" 8-9, " " 10, "*" 11, "em" 12-13.
    // The emphasis pattern reports a strong run as well; the run keeps its bold.
    EXPECT_TRUE(hasTagWith(4, "weight"));
    EXPECT_TRUE(hasTagWith(4, "style"));
    EXPECT_TRUE(hasTagWith(2, "foreground"));
    EXPECT_TRUE(hasTagWith(12, "style"));
    EXPECT_FALSE(hasTagWith(12, "weight"));
    EXPECT_FALSE(hasTagWith(10, "foreground"));
    EXPECT_TRUE(hasTagWith(0, "family"));
    // "***both***" on the next line: bold and italic together.
    const int both = 24;
    EXPECT_TRUE(hasTagWith(both, "weight"));
    EXPECT_TRUE(hasTagWith(both, "style"));
    EXPECT_EQ(store.characterOffset(3), 2);
    EXPECT_EQ(store.utf16Offset(2), 3u);

    // An edit through the buffer: the store reports it and the styler restyles the paragraph.
    store.takeEdits();
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_insert(buffer, &end, " *x*", -1);
    const auto edits = store.takeEdits();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0], (CharacterEdit { { store.text().size() - 4, 0 }, 4 }));
    styler.edited(edits[0].replaced, edits[0].newLength);
    int x = gtk_text_buffer_get_char_count(buffer) - 2;
    EXPECT_TRUE(hasTagWith(x, "style"));
}

// The store's copy of the text follows every kind of buffer change, and is current by the time the
// buffer says it changed.
TEST_F(TextBufferStylingTest, CopyFollowsTheBuffer)
{
    gtk_text_buffer_set_text(buffer, "a\xF0\x9F\x98\x80" "b\ncd", -1);
    TextBufferSourceStore store(buffer, { "DejaVu Sans Mono", 12 });
    std::vector<std::u16string> seenOnChange;
    auto onChanged = +[](GtkTextBuffer*, gpointer data) {
        auto* seen = static_cast<std::pair<TextBufferSourceStore*, std::vector<std::u16string>*>*>(data);
        seen->second->emplace_back(seen->first->text());
    };
    std::pair<TextBufferSourceStore*, std::vector<std::u16string>*> seen { &store, &seenOnChange };
    g_signal_connect(buffer, "changed", G_CALLBACK(onChanged), &seen);
    EXPECT_EQ(store.text(), u"a\U0001F600b\ncd");
    EXPECT_TRUE(store.takeEdits().empty());

    auto iterAt = [&](int offset) {
        GtkTextIter iter;
        gtk_text_buffer_get_iter_at_offset(buffer, &iter, offset);
        return iter;
    };
    GtkTextIter at = iterAt(2);
    gtk_text_buffer_insert(buffer, &at, "\xE2\x82\xAC\xF0\x9F\x98\x81", -1);
    EXPECT_EQ(store.text(), u"a\U0001F600\u20AC\U0001F601b\ncd");
    GtkTextIter from = iterAt(1), to = iterAt(3);
    gtk_text_buffer_delete(buffer, &to, &from);
    EXPECT_EQ(store.text(), u"a\U0001F601b\ncd");
    EXPECT_EQ(store.takeEdits(), (std::vector<CharacterEdit> { { { 3, 0 }, 3 }, { { 1, 3 }, 0 } }));
    EXPECT_EQ(seenOnChange, (std::vector<std::u16string> { u"a\U0001F600\u20AC\U0001F601b\ncd", u"a\U0001F601b\ncd" }));

    // Replacing the whole text is a deletion and an insertion.
    gtk_text_buffer_set_text(buffer, "new", -1);
    EXPECT_EQ(store.text(), u"new");
    EXPECT_EQ(store.takeEdits(), (std::vector<CharacterEdit> { { { 0, 7 }, 0 }, { { 0, 0 }, 3 } }));
    EXPECT_EQ(store.characterOffset(3), 3);

    // An embedded widget is a character the signals do not report: the copy is made afresh, with
    // U+FFFC in its place, and no edits are reported.
    at = iterAt(1);
    gtk_text_buffer_create_child_anchor(buffer, &at);
    at = iterAt(4);
    gtk_text_buffer_insert(buffer, &at, "\xF0\x9F\x98\x80", -1);
    EXPECT_EQ(store.text(), u"n\uFFFCew\U0001F600");
    EXPECT_TRUE(store.takeEdits().empty());
    EXPECT_EQ(store.utf16Offset(5), 6u);
    g_signal_handlers_disconnect_by_data(buffer, &seen);
}

// The store without its batches: every styling call goes to the buffer as it comes, each reset and
// recolouring removing the store's tags over its range first. What the buffer shows must not
// depend on which way the tags got there.
class UnbatchedStore final : public SourceTextStore {
public:
    explicit UnbatchedStore(TextBufferSourceStore& store)
        : m_store(store)
    {
    }
    std::u16string_view text() const override { return m_store.text(); }
    std::optional<TextRange> viewportRange() const override { return m_store.viewportRange(); }
    PlatformFont currentFont() const override { return m_store.currentFont(); }
    void beginEditing() override { }
    void endEditing() override { }
    void resetStyle(TextRange range, const PlatformFont& font, SourceColor color) override { m_store.resetStyle(range, font, color); }
    void addFontTrait(TextRange range, FontTrait trait) override { m_store.addFontTrait(range, trait); }
    void setColor(TextRange range, SourceColor color) override { m_store.setColor(range, color); }

private:
    TextBufferSourceStore& m_store;
};

// What each character of a buffer looks like: the styling properties its tags set.
std::vector<std::string> looksOf(GtkTextBuffer* buffer)
{
    std::vector<std::string> looks;
    GtkTextIter iter;
    gtk_text_buffer_get_start_iter(buffer, &iter);
    do {
        std::string look;
        GSList* tags = gtk_text_iter_get_tags(&iter);
        for (GSList* item = tags; item; item = item->next) {
            gboolean familySet = FALSE, weightSet = FALSE, styleSet = FALSE, foregroundSet = FALSE;
            char* family = nullptr;
            double size = 0;
            int weight = 0, style = 0;
            GdkRGBA* foreground = nullptr;
            g_object_get(item->data, "family-set", &familySet, "weight-set", &weightSet, "style-set", &styleSet,
                "foreground-set", &foregroundSet, "family", &family, "size-points", &size, "weight", &weight, "style", &style,
                "foreground-rgba", &foreground, nullptr);
            if (familySet)
                look += std::string(" font ") + family + " " + std::to_string(size);
            if (weightSet)
                look += " weight " + std::to_string(weight);
            if (styleSet)
                look += " style " + std::to_string(style);
            if (foregroundSet && foreground) {
                char* colour = gdk_rgba_to_string(foreground);
                look += std::string(" colour ") + colour;
                g_free(colour);
            }
            g_free(family);
            if (foreground)
                gdk_rgba_free(foreground);
        }
        g_slist_free(tags);
        // The same tags in another order are the same look.
        looks.push_back(look);
    } while (gtk_text_iter_forward_char(&iter));
    return looks;
}

// A buffer styled by the styler through a store: batched, as the editor styles, or not.
struct StyledBuffer {
    explicit StyledBuffer(const std::string& text, bool batched)
        : buffer(gtk_text_buffer_new(nullptr))
        , store(buffer, { "DejaVu Sans Mono", 12 })
        , unbatched(store)
        , styler(batched ? static_cast<SourceTextStore&>(store) : unbatched)
    {
        gtk_text_buffer_set_text(buffer, text.data(), int(text.size()));
        store.takeEdits();
    }
    ~StyledBuffer() { g_object_unref(buffer); }

    void edit(int from, int to, const std::string& inserted)
    {
        GtkTextIter start, end;
        gtk_text_buffer_get_iter_at_offset(buffer, &start, from);
        gtk_text_buffer_get_iter_at_offset(buffer, &end, to);
        gtk_text_buffer_delete(buffer, &start, &end);
        gtk_text_buffer_get_iter_at_offset(buffer, &start, from);
        gtk_text_buffer_insert(buffer, &start, inserted.data(), int(inserted.size()));
        for (const auto& change : store.takeEdits())
            styler.edited(change.replaced, change.newLength);
    }

    GtkTextBuffer* buffer;
    TextBufferSourceStore store;
    UnbatchedStore unbatched;
    SourceStyler styler;
};

std::string longDocument()
{
    std::string text;
    for (int section = 0; section < 120; ++section)
        text += "## Section " + std::to_string(section) + "\r\n\r\nSome **strong words**, *emphasis*, `code` and a "
            + "[link](https://example.org \"title\") \xF0\x9F\x98\x80.\n- item one\n- item ***two***\n\n```\nlet x = 1\n```\n\n";
    return text;
}

TEST_F(TextBufferStylingTest, BatchedStylingLooksAsStylingCallByCall)
{
    struct Case {
        const char* name;
        std::function<void(StyledBuffer&)> steps;
    };
    const std::vector<Case> cases {
        { "the first window", [](StyledBuffer& styled) { styled.styler.restyleAll(); } },
        { "ranges styled again over styled text",
            [](StyledBuffer& styled) {
                styled.styler.restyleAll();
                styled.styler.style({ 100, 400 });
                styled.styler.style({ 11900, 3000 });
                styled.styler.style({ 14000, 200 });
                styled.styler.style({ 13000, 2000 });
            } },
        { "a letter typed in a strong run and one deleted",
            [](StyledBuffer& styled) {
                styled.styler.restyleAll();
                styled.edit(30, 30, "x");
                styled.edit(25, 26, "");
            } },
        { "a marker deleted, the run it closed now plain text",
            [](StyledBuffer& styled) {
                styled.styler.restyleAll();
                styled.edit(34, 36, "");
                styled.edit(40, 40, "*");
            } },
        { "Return in a heading and a line joined",
            [](StyledBuffer& styled) {
                styled.styler.restyleAll();
                styled.edit(5, 5, "\n");
                styled.edit(5, 6, "");
                styled.edit(3, 3, "\n\n");
            } },
        { "a fence opened, everything after it restyled as code, then closed",
            [](StyledBuffer& styled) {
                styled.styler.restyleAll();
                styled.edit(0, 0, "```\n");
                styled.styler.style({ 12000, 1500 });
                styled.edit(0, 4, "");
            } },
        { "a paste over styled paragraphs",
            [](StyledBuffer& styled) {
                styled.styler.restyleAll();
                styled.edit(150, 600, "# Pasted *heading*\n\n`code` **x**\n");
            } },
        { "another font, the old one's tags replaced",
            [](StyledBuffer& styled) {
                styled.styler.restyleAll();
                styled.store.setFont({ "DejaVu Serif", 15, true, false });
                styled.styler.style({ 0, 800 });
                styled.store.setFont({ "DejaVu Sans Mono", 12 });
                styled.styler.restyleAll();
            } },
    };
    const std::string text = longDocument();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        StyledBuffer batched(text, true), unbatched(text, false);
        test.steps(batched);
        test.steps(unbatched);
        EXPECT_EQ(looksOf(batched.buffer), looksOf(unbatched.buffer));
        EXPECT_FALSE(batched.styler.styledRanges().empty());
    }
}

// Text that comes into view is only given its tags: removing tags it does not have made the view lay
// out its lines again, once per span. Styling it again as it already is changes no tag.
TEST_F(TextBufferStylingTest, StylingChangesTagsOnlyWhereTheyDiffer)
{
    StyledBuffer styled(longDocument(), true);
    int removed = 0, applied = 0;
    g_signal_connect_swapped(styled.buffer, "remove-tag", G_CALLBACK(+[](int* count) { ++*count; }), &removed);
    g_signal_connect_swapped(styled.buffer, "apply-tag", G_CALLBACK(+[](int* count) { ++*count; }), &applied);
    styled.styler.restyleAll();
    EXPECT_EQ(removed, 0);
    EXPECT_GT(applied, 0);
    removed = applied = 0;
    styled.styler.style({ 200, 3000 });
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(applied, 0);
    // An edit changes the tags around it only.
    styled.edit(34, 36, "");
    EXPECT_GT(removed + applied, 0);
    EXPECT_LT(removed + applied, 10);
    g_signal_handlers_disconnect_by_data(styled.buffer, &removed);
    g_signal_handlers_disconnect_by_data(styled.buffer, &applied);
}

}
}
