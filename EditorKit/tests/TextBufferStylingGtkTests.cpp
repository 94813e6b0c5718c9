#include <EditorKit/SourceStyler.h>
#include <EditorKit/TextBufferSourceStore.h>

#include <gtk/gtk.h>
#include <gtest/gtest.h>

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

    // An edit through the buffer: the store sees the new text and the styler restyles the paragraph.
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_insert(buffer, &end, " *x*", -1);
    auto length = store.text().size();
    styler.edited({ length - 4, 0 }, 4);
    int x = gtk_text_buffer_get_char_count(buffer) - 2;
    EXPECT_TRUE(hasTagWith(x, "style"));
}

}
}
