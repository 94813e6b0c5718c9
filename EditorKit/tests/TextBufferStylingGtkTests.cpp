#include <EditorKit/SourceStyler.h>
#include <EditorKit/TextBufferSourceStore.h>

#include <gtk/gtk.h>
#include <gtest/gtest.h>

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

}
}
