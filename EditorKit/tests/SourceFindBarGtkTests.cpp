/*
 * Drives the find bar of the source editor through real GTK widgets, after a plain table test of
 * its status text. The fixture puts a buffer, its view and the bar in a window, and the tests type
 * into the field, press the buttons and read back the selection and the status label. Searching is
 * not immediate: the field reports a new query after a pause, so the helpers run the main loop
 * until the signal has come or the label reads as expected. The buffer's text has "needle" at 6 to
 * 12 and at 23 to 29, and the offsets in the tests refer to these.
 */
#include <EditorKit/SourceFindBar.h>

#include <PlatformKit/MainLoop.h>

#include <gtksourceview/gtksource.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace ostrel {
namespace {

TEST(SourceFindStatus, SaysWhereTheSelectionIsAmongTheMatches)
{
    // An empty query wins over any numbers, and a count of -1 shows nothing, unlike 0, which says
    // there are no matches. Position 0 means that the selection is not on a match, so only the
    // total is given, with its own singular form.
    struct Case {
        bool queryEmpty;
        std::int64_t count;
        std::int64_t position;
        const char* expected;
    };
    const Case cases[] = {
        { true, 3, 1, "" },
        { false, -1, 0, "" },
        { false, 0, 0, "No matches" },
        { false, 1, 1, "1 of 1" },
        { false, 12, 3, "3 of 12" },
        { false, 2, 0, "2 matches" },
        { false, 1, 0, "1 match" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(sourceFindStatus(test.queryEmpty, test.count, test.position), test.expected)
            << test.count << " " << test.position;
}

class SourceFindBarTest : public ::testing::Test {
protected:
    // Widgets cannot be made before GTK is initialised. The checking form returns false when there
    // is no display, so the suite fails with a message instead of ending the process.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()); }

    void SetUp() override
    {
        buffer = gtk_source_buffer_new(nullptr);
        gtk_text_buffer_set_text(GTK_TEXT_BUFFER(buffer), "alpha needle one. beta needle two.", -1);
        view = gtk_source_view_new_with_buffer(buffer);
        bar = std::make_unique<SourceFindBar>(buffer, GTK_TEXT_VIEW(view), [this] { ++selections; });
        // The swapped connection passes `&searches` as the first argument, and the plus sign turns
        // the lambda into the function pointer that G_CALLBACK needs.
        g_signal_connect_swapped(bar->field(), "search-changed", G_CALLBACK(+[](int* count) { ++*count; }), &searches);
        auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_append(GTK_BOX(box), view);
        gtk_box_append(GTK_BOX(box), bar->widget());
        window = gtk_window_new();
        gtk_window_set_child(GTK_WINDOW(window), box);
        gtk_window_present(GTK_WINDOW(window));
        // Focus and selection need a view that is on screen, so no test starts before it is
        // mapped.
        ASSERT_TRUE(MainLoop::runUntil([&] { return gtk_widget_get_mapped(view); }));
    }

    void TearDown() override
    {
        // The window goes first, then the bar that was built on the buffer, and last the fixture's
        // own reference to the buffer. Running the loop at the end lets queued work finish before
        // the next test.
        gtk_window_destroy(GTK_WINDOW(window));
        bar.reset();
        g_object_unref(buffer);
        MainLoop::runPending();
    }

    void caretAt(int offset)
    {
        GtkTextIter at;
        gtk_text_buffer_get_iter_at_offset(GTK_TEXT_BUFFER(buffer), &at, offset);
        gtk_text_buffer_place_cursor(GTK_TEXT_BUFFER(buffer), &at);
    }
    // As typed: the field tells of the new query after its own short pause.
    void search(const char* query)
    {
        // Read before the text is set, so that a signal sent at once is counted as well as a
        // delayed one.
        const int before = searches;
        gtk_editable_set_text(GTK_EDITABLE(bar->field()), query);
        ASSERT_TRUE(MainLoop::runUntil([&] { return searches > before; }));
    }
    std::pair<int, int> selection() const
    {
        GtkTextIter start, end;
        gtk_text_buffer_get_selection_bounds(GTK_TEXT_BUFFER(buffer), &start, &end);
        return { gtk_text_iter_get_offset(&start), gtk_text_iter_get_offset(&end) };
    }
    // Waits for the label to reach the text, since the count can arrive later than the selection.
    bool statusReads(const std::string& text)
    {
        return MainLoop::runUntil([&] { return gtk_label_get_text(bar->status()) == text; });
    }

    GtkSourceBuffer* buffer = nullptr;
    GtkWidget* view = nullptr;
    GtkWidget* window = nullptr;
    std::unique_ptr<SourceFindBar> bar;
    // Counts the calls the bar makes to the function given to its constructor.
    int selections = 0;
    int searches = 0;
};

TEST_F(SourceFindBarTest, TypingSelectsTheFirstMatchFromTheCaretAndTheArrowsStep)
{
    // Offset 20 lies in "beta", past the first match, so the search takes the second.
    caretAt(20);
    bar->show();
    EXPECT_TRUE(bar->shown());
    search("needle");
    EXPECT_EQ(selection(), std::make_pair(23, 29));
    EXPECT_TRUE(statusReads("2 of 2"));
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(bar->nextButton())));
    g_signal_emit_by_name(bar->nextButton(), "clicked");
    // There is no match after 29, so the step wraps round to the first; the step back wraps the
    // other way.
    EXPECT_EQ(selection(), std::make_pair(6, 12));
    EXPECT_TRUE(statusReads("1 of 2"));
    g_signal_emit_by_name(bar->previousButton(), "clicked");
    EXPECT_EQ(selection(), std::make_pair(23, 29));
    EXPECT_GE(selections, 3);
}

TEST_F(SourceFindBarTest, AQueryWithNoMatchGivesBackThePlaceTheSearchBeganFrom)
{
    caretAt(2);
    bar->show();
    search("needle");
    EXPECT_EQ(selection(), std::make_pair(6, 12));
    search("needlex");
    // The selection returns to the caret at 2, where the search began, and not to the match found
    // on the way.
    EXPECT_EQ(selection(), std::make_pair(2, 2));
    EXPECT_TRUE(statusReads("No matches"));
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(bar->nextButton())));
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(bar->previousButton())));
    search("");
    EXPECT_EQ(selection(), std::make_pair(2, 2));
    EXPECT_TRUE(statusReads(""));
}

TEST_F(SourceFindBarTest, ClosingLeavesTheMatchSelectedAndTheNextSearchBeginsThere)
{
    caretAt(0);
    bar->show();
    search("needle");
    EXPECT_EQ(selection(), std::make_pair(6, 12));
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar->widget()), FALSE);
    EXPECT_FALSE(bar->shown());
    EXPECT_EQ(selection(), std::make_pair(6, 12));
    // The bar empties its field once it has slid away.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !*gtk_editable_get_text(GTK_EDITABLE(bar->field())); }));
    // Taken before the bar is shown, because refilling the field is itself a change that the
    // signal will report.
    const int before = searches;
    bar->show();
    // Opened again, the field holds the last query selected, so that typing replaces it; the text
    // gives up its selection to the field's, the caret staying at the match.
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(bar->field())), "needle");
    ASSERT_TRUE(MainLoop::runUntil([&] { return searches > before; }));
    MainLoop::runPending();
    int start = 0;
    int end = 0;
    EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(bar->field()), &start, &end));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 6));
    EXPECT_EQ(selection(), std::make_pair(6, 6));
    // The caret stands at the match but nothing is selected, so the status gives the total and no
    // position.
    EXPECT_TRUE(statusReads("2 matches"));
    g_signal_emit_by_name(bar->field(), "activate");
    // Return searches from the caret at 6, so it takes the match that starts there instead of
    // stepping past it.
    EXPECT_EQ(selection(), std::make_pair(6, 12));
    search("qqqq");
    // This search began with the match selected, so a query without matches gives that selection
    // back.
    EXPECT_EQ(selection(), std::make_pair(6, 12));

    // A place chosen in the text while the bar is open is where the next query begins.
    gtk_widget_grab_focus(view);
    // Offset 30 is past both matches; the failed query must return here and not to the earlier
    // match.
    caretAt(30);
    bar->show();
    search("needlex");
    EXPECT_EQ(selection(), std::make_pair(30, 30));
}

// Return straight after typing, before the field's pause is over: the step goes from the
// first match to the next, and the search the pause then tells of does not take it back.
TEST_F(SourceFindBarTest, ReturnWithinTheFieldsPauseStepsFromTheQueryShown)
{
    caretAt(0);
    bar->show();
    const int before = searches;
    gtk_editable_set_text(GTK_EDITABLE(bar->field()), "needle");
    g_signal_emit_by_name(bar->field(), "activate");
    // The search from 0 would select 6 to 12, so 23 to 29 shows that Return ran the pending query
    // and then stepped once.
    EXPECT_EQ(selection(), std::make_pair(23, 29));
    ASSERT_TRUE(MainLoop::runUntil([&] { return searches > before; }));
    MainLoop::runPending();
    // The delayed signal has arrived by now; had it started the search again from 0, the selection
    // would be back at 6.
    EXPECT_EQ(selection(), std::make_pair(23, 29));
    EXPECT_TRUE(statusReads("2 of 2"));
}

}
}
