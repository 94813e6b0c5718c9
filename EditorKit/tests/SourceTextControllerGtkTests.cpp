#include <EditorKit/SourceTextController.h>

#include <EditorKit/MarkdownTokens.h>
#include <EditorKit/SourceSpellBinding.h>
#include <EditorKit/SourceStyler.h>
#include <EditorKit/TouchPan.h>
#include <EditorKit/Utf16.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/MainLoopRun.h>

#include <gtksourceview/gtksource.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using Command = SourceTextController::Command;

class SourceTextControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()); }

    void TearDown() override
    {
        if (window)
            gtk_window_destroy(GTK_WINDOW(window));
        controller.reset();
        MainLoop::runPending();
    }

    SourceTextController& make(std::string_view text)
    {
        controller = std::make_unique<SourceTextController>(text, EditorFont::menlo, 13, clock);
        controller->setOnTextChange([this] { changes.push_back(controller->text()); });
        controller->onKeyTyped = [this](KeySound sound) { sounds.push_back(sound); };
        return *controller;
    }

    // Shows the editor in a window and waits until it is laid out.
    void show(int width = 600, int height = 400)
    {
        present(width, height);
        ASSERT_TRUE(MainLoop::runUntil([&] { return gtk_widget_get_height(GTK_WIDGET(controller->scrollView())) > 0; }));
        settleLayout();
    }
    // Shows the editor under the floating bar's inset, one loop turn in: a long text is still going in.
    void presentWhileFilling()
    {
        controller->setTopInset(56);
        present(600, 400);
        g_main_context_iteration(nullptr, FALSE);
    }
    void present(int width, int height)
    {
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        gtk_window_set_child(GTK_WINDOW(window), controller->widget());
        gtk_window_present(GTK_WINDOW(window));
    }
    void settleLayout()
    {
        ostrel::testing::iterateMainLoopFor(std::chrono::milliseconds(150));
    }

    GtkTextBuffer* buffer() const { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(controller->textView())); }
    // What the text view does for a typed character.
    void type(const char* text) { g_signal_emit_by_name(controller->textView(), "insert-at-cursor", text); }
    void backspace() { g_signal_emit_by_name(controller->textView(), "backspace"); }
    bool undo()
    {
        if (!gtk_text_buffer_get_can_undo(buffer()))
            return false;
        gtk_text_buffer_undo(buffer());
        return true;
    }

    VirtualClock clock;
    std::unique_ptr<SourceTextController> controller;
    GtkWidget* window = nullptr;
    std::vector<std::string> changes;
    std::vector<KeySound> sounds;
};

TEST_F(SourceTextControllerTest, ReplacingTheWholeText)
{
    auto& editor = make("first text");
    EXPECT_EQ(editor.text(), "first text");
    EXPECT_FALSE(gtk_text_buffer_get_can_undo(buffer()));
    editor.setText("first text", true);
    EXPECT_FALSE(gtk_text_buffer_get_can_undo(buffer()));

    editor.setSelectedRange({ 6, 4 });
    editor.setText("second", true);
    EXPECT_TRUE(changes.empty());
    // A selection beyond the new end is cut at it.
    EXPECT_EQ(editor.selectedRange(), (TextRange { 6, 0 }));
    ASSERT_TRUE(undo());
    EXPECT_EQ(editor.text(), "first text");
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), "first text");
    gtk_text_buffer_redo(buffer());
    EXPECT_EQ(editor.text(), "second");
    EXPECT_EQ(changes.back(), "second");

    editor.setText("third", false);
    EXPECT_FALSE(gtk_text_buffer_get_can_undo(buffer()));
    EXPECT_EQ(editor.lineIndex().lineCount(), 1u);
    editor.setText("a\nb\nc", false);
    EXPECT_EQ(editor.lineIndex().lineCount(), 3u);
}

// The conversion handed to a worker holds the text as it was asked for, typing after it
// notwithstanding.
TEST_F(SourceTextControllerTest, AConversionKeepsTheTextItWasAskedFor)
{
    auto& editor = make("caf\xC3\xA9 \xF0\x9F\x98\x80");
    editor.setSelectedRange({ 7, 0 });
    auto convert = editor.textConversion();
    type("!");
    EXPECT_EQ(editor.text(), "caf\xC3\xA9 \xF0\x9F\x98\x80!");
    EXPECT_EQ(convert(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(convert(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(editor.textConversion()(), editor.text());
    // The size in UTF-8 is kept with the edits, not counted: after typing, a deletion and an undo.
    EXPECT_EQ(editor.textSize(), editor.text().size());
    editor.setSelectedRange({ 7, 0 });
    backspace();
    EXPECT_EQ(editor.text(), "caf\xC3\xA9 !");
    EXPECT_EQ(editor.textSize(), editor.text().size());
    ASSERT_TRUE(undo());
    EXPECT_EQ(editor.textSize(), editor.text().size());
}

// The toolkit announces a view's whole text to assistive technology when the view is first
// shown: the text is hidden from that announcement only, until the view is first mapped, and
// shows before anything is drawn; taken out of its window and put back, it stays shown.
TEST_F(SourceTextControllerTest, TheTextIsHiddenOnlyUntilTheViewIsFirstShown)
{
    const std::string text = "# Title\n\nSome *text* to read.\n";
    make(text);
    GtkWidget* view = GTK_WIDGET(controller->textView());
    auto visibleText = [this] {
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer(), &start, &end);
        char* slice = gtk_text_buffer_get_slice(buffer(), &start, &end, FALSE);
        std::string visible = slice;
        g_free(slice);
        return visible;
    };
    std::vector<std::string> atRealize, atMap;
    // Connected after the editor's own handlers, so these see what the toolkit's handlers of the
    // same moments saw.
    auto realized = connectSignal(view, "realize", [&] { atRealize.push_back(visibleText()); });
    auto mapped = connectSignal(view, "map", [&] { atMap.push_back(visibleText()); });
    EXPECT_EQ(visibleText(), "");
    // Text set meanwhile is hidden as well.
    controller->setText(text + "More.\n", false);
    EXPECT_EQ(visibleText(), "");
    EXPECT_EQ(controller->text(), text + "More.\n");
    controller->setText(text, false);

    show();
    EXPECT_EQ(atRealize, std::vector<std::string> { "" });
    EXPECT_EQ(atMap, std::vector<std::string> { text });
    EXPECT_EQ(visibleText(), text);
    EXPECT_EQ(controller->text(), text);

    gtk_widget_set_visible(controller->widget(), FALSE);
    settleLayout();
    gtk_widget_set_visible(controller->widget(), TRUE);
    settleLayout();
    EXPECT_EQ(visibleText(), text);

    g_object_ref(controller->widget());
    gtk_window_set_child(GTK_WINDOW(window), nullptr);
    controller->setText(text + "Again.\n", false);
    EXPECT_EQ(visibleText(), text + "Again.\n");
    gtk_window_set_child(GTK_WINDOW(window), controller->widget());
    g_object_unref(controller->widget());
    ASSERT_TRUE(MainLoop::runUntil([&] { return gtk_widget_get_mapped(view); }));
    EXPECT_EQ(atMap.back(), text + "Again.\n");

    // Typing after it is in the text, shown.
    type("!");
    EXPECT_EQ(visibleText(), controller->text());
}

TEST_F(SourceTextControllerTest, KeyStrokesAreReportedBeforeTheTextChanges)
{
    auto& editor = make("");
    std::vector<std::string> textAtReport;
    editor.onKeyTyped = [&](KeySound sound) {
        sounds.push_back(sound);
        textAtReport.push_back(editor.text());
    };
    type("a");
    type(" ");
    type("\n");
    type("xy");
    EXPECT_EQ(editor.text(), "a \nxy");
    EXPECT_EQ(sounds, (std::vector<KeySound> { KeySound::key, KeySound::space }));
    EXPECT_EQ(textAtReport, (std::vector<std::string> { "", "a" }));
    editor.setSelectedRange({ 0, 0 });
    backspace();
    EXPECT_EQ(sounds.back(), KeySound::deleteKey);
    // Replacing and applying commands are not key strokes.
    sounds.clear();
    editor.setText("new", true);
    editor.perform(MarkdownCommand::Kind::bold);
    EXPECT_TRUE(sounds.empty());
}

TEST_F(SourceTextControllerTest, ReturnTabAndEscape)
{
    auto& editor = make("- item");
    editor.setSelectedRange({ 6, 0 });
    EXPECT_TRUE(editor.handle(Command::insertNewline));
    EXPECT_EQ(editor.text(), "- item\n- ");
    EXPECT_EQ(sounds, std::vector<KeySound> { KeySound::returnKey });

    editor.setText("plain", false);
    editor.setSelectedRange({ 5, 0 });
    EXPECT_FALSE(editor.handle(Command::insertNewline));
    EXPECT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds.back(), KeySound::returnKey);
    EXPECT_FALSE(editor.handle(Command::insertTab));

    editor.setText("- item", false);
    editor.setSelectedRange({ 3, 0 });
    EXPECT_TRUE(editor.handle(Command::insertTab));
    EXPECT_NE(editor.text(), "- item");
    ASSERT_TRUE(undo());
    EXPECT_EQ(editor.text(), "- item");
    EXPECT_FALSE(undo());

    EXPECT_FALSE(editor.handle(Command::cancelOperation));
    int asked = 0;
    editor.onEscape = [&] { ++asked; return true; };
    EXPECT_TRUE(editor.handle(Command::cancelOperation));
    EXPECT_EQ(asked, 1);
}

TEST_F(SourceTextControllerTest, ACommandIsAnUndoStepOfItsOwn)
{
    auto& editor = make("");
    type("w");
    type("o");
    type("rd");
    editor.setSelectedRange({ 0, 4 });
    editor.perform(MarkdownCommand::Kind::bold);
    EXPECT_EQ(editor.text(), "**word**");
    EXPECT_EQ(changes.back(), "**word**");
    ASSERT_TRUE(undo());
    EXPECT_EQ(editor.text(), "word");
    ASSERT_TRUE(undo());
    EXPECT_EQ(editor.text(), "");
}

// A command that only inserts, right after typing, comes off alone: the typing stays.
TEST_F(SourceTextControllerTest, AnInsertingCommandIsNotMergedIntoTheTypingBefore)
{
    for (auto kind : { MarkdownCommand::Kind::bold, MarkdownCommand::Kind::link, MarkdownCommand::Kind::code,
             MarkdownCommand::Kind::horizontalRule }) {
        SCOPED_TRACE(int(kind));
        auto& editor = make("");
        type("w");
        type("o");
        type("r");
        type("d");
        editor.perform(kind);
        const std::string formatted = editor.text();
        ASSERT_EQ(formatted.rfind("word", 0), 0u) << formatted;
        ASSERT_NE(formatted, "word");
        ASSERT_TRUE(undo());
        EXPECT_EQ(editor.text(), "word");
        // Typing into what the command put in is a step of its own too.
        editor.perform(kind);
        type("x");
        ASSERT_TRUE(undo());
        EXPECT_EQ(editor.text(), formatted);
        ASSERT_TRUE(undo());
        EXPECT_EQ(editor.text(), "word");
    }
}

TEST_F(SourceTextControllerTest, FocusModeFadesAllButTheParagraph)
{
    auto& editor = make("one\n\ntwo\nthree\n\nfour");
    show();
    editor.setSelectedRange({ 6, 0 });
    EXPECT_TRUE(editor.fadedRanges().empty());
    editor.setFocusesParagraph(true);
    EXPECT_EQ(editor.fadedRanges(), (std::vector<TextRange> { { 0, 5 }, { 15, 5 } }));
    editor.setSelectedRange({ 0, 0 });
    EXPECT_EQ(editor.fadedRanges(), (std::vector<TextRange> { { 4, 16 } }));
    // Fading is display-only: nothing to undo.
    EXPECT_FALSE(gtk_text_buffer_get_can_undo(buffer()));
    editor.setFocusesParagraph(false);
    EXPECT_TRUE(editor.fadedRanges().empty());
}

TEST_F(SourceTextControllerTest, InsetsFollowTheColumnAndCentring)
{
    auto& editor = make("text");
    show(1000, 400);
    GtkTextView* view = GTK_TEXT_VIEW(editor.textView());
    EXPECT_EQ(gtk_text_view_get_left_margin(view), 16);
    editor.setColumnCharacters(70);
    EXPECT_GT(gtk_text_view_get_left_margin(view), 16);
    EXPECT_EQ(gtk_text_view_get_left_margin(view), gtk_text_view_get_right_margin(view));
    editor.setColumnCharacters(400);
    EXPECT_EQ(gtk_text_view_get_left_margin(view), 16);

    editor.setTopInset(56);
    EXPECT_EQ(gtk_text_view_get_top_margin(view), 72);
    editor.setCentresLine(true);
    const int half = gtk_widget_get_height(GTK_WIDGET(editor.scrollView())) / 2;
    EXPECT_NEAR(gtk_text_view_get_top_margin(view), half, 1);
    editor.setCentresLine(false);
    EXPECT_EQ(gtk_text_view_get_top_margin(view), 72);
}

TEST_F(SourceTextControllerTest, ScrollsToALineAndReportsTheTopLine)
{
    std::string text;
    for (int line = 0; line < 400; ++line)
        text += "Line " + std::to_string(line) + "\n";
    auto& editor = make(text);
    std::vector<int> reported;
    editor.onTopLineChange = [&](int line) { reported.push_back(line); };
    show();
    EXPECT_EQ(editor.topLine(), 0u);

    editor.scrollTo(120);
    settleLayout();
    // Each correction lands once layout has caught up; a slow machine may need more than one.
    for (int correction = 0; correction < 20 && editor.topLine() != 120u; ++correction) {
        clock.advance(60ms);
        settleLayout();
    }
    EXPECT_EQ(editor.topLine(), 120u);
    // The editor's own scrolling is not reported.
    clock.advance(1s);
    EXPECT_TRUE(reported.empty());

    editor.scrollTo(-5);
    settleLayout();
    clock.advance(1s);
    EXPECT_EQ(editor.topLine(), 0u);
    EXPECT_TRUE(reported.empty());

    // A person scrolling: one report after the movement stops.
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(editor.scrollView());
    gtk_adjustment_set_value(vertical, 400);
    gtk_adjustment_set_value(vertical, 800);
    settleLayout();
    clock.advance(120ms);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(std::size_t(reported[0]), *editor.topLine());
    EXPECT_GT(reported[0], 0);
    EXPECT_FALSE(editor.atEnd());

    // Scrolled to the end, the report is the line after the last: what follows goes to its end too.
    // The caret moved to the end leaves part of the bottom margin unshown: that is the end as well.
    const int margin = gtk_text_view_get_bottom_margin(GTK_TEXT_VIEW(editor.textView()));
    ASSERT_GT(margin, 2);
    gtk_adjustment_set_value(vertical,
        gtk_adjustment_get_upper(vertical) - gtk_adjustment_get_page_size(vertical) - margin / 2.0);
    settleLayout();
    clock.advance(120ms);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_TRUE(editor.atEnd());
    EXPECT_EQ(std::size_t(reported[1]), editor.lineIndex().lineCount());
    EXPECT_LT(*editor.topLine(), editor.lineIndex().lineCount() - 1);

    // Taken out of sight, as Read takes it, it still tells the place it showed.
    gtk_adjustment_set_value(vertical, 800);
    settleLayout();
    const auto shown = editor.topLine();
    ASSERT_GT(shown.value_or(0), 0u);
    gtk_widget_set_visible(editor.widget(), FALSE);
    settleLayout();
    EXPECT_EQ(editor.topLine(), shown);
}

// A finger panning the view is the person scrolling, each step of it, as a wheel is: a line the
// editor scrolled to no longer holds the view, and the coupling beside it hears of every step.
TEST_F(SourceTextControllerTest, ATouchPanIsThePersonsOwnScrolling)
{
    std::string text;
    for (int line = 0; line < 400; ++line)
        text += "Line " + std::to_string(line) + "\n";
    auto& editor = make(text);
    int acts = 0;
    editor.onPersonAction = [&] { ++acts; };
    show();
    GtkGesture* pan = touchPanGesture(editor.scrollView());
    ASSERT_NE(pan, nullptr) << "the scrolled window pans under a finger";

    editor.scrollTo(120);
    settleLayout();
    g_signal_emit_by_name(pan, "drag-begin", 10.0, 200.0);
    EXPECT_EQ(acts, 1);
    for (double offset : { -20.0, -60.0, -120.0 })
        g_signal_emit_by_name(pan, "drag-update", 0.0, offset);
    EXPECT_EQ(acts, 4);
    // The pan took the view; the line scrolled to before does not take it back.
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(editor.scrollView());
    gtk_adjustment_set_value(vertical, 400);
    settleLayout();
    const auto panned = editor.topLine();
    clock.advance(1s);
    settleLayout();
    EXPECT_EQ(editor.topLine(), panned);
    EXPECT_NE(editor.topLine(), std::optional<std::size_t>(120));
}

// Told where to stand before it is laid out (an editor opened beside the reader), or before its
// width changes, the editor keeps that line at its top once its lines are wrapped to the width
// they are shown at, however late that comes.
TEST_F(SourceTextControllerTest, ALineScrolledToStaysAtTheTopWhenTheTextIsWrappedAnew)
{
    std::string text;
    for (int line = 0; line < 200; ++line)
        text += "Paragraph " + std::to_string(line) + " runs on long enough to wrap in a narrow editor, and on.\n\n";
    auto& editor = make(text);
    std::vector<int> reported;
    editor.onTopLineChange = [&](int line) { reported.push_back(line); };
    editor.scrollTo(140);
    clock.advance(1s);
    show(260, 400);
    clock.advance(1s);
    settleLayout();
    EXPECT_EQ(editor.topLine(), 140u);

    gtk_window_set_default_size(GTK_WINDOW(window), 700, 400);
    ASSERT_TRUE(MainLoop::runUntil([&] { return gtk_widget_get_width(GTK_WIDGET(editor.scrollView())) > 600; }));
    settleLayout();
    clock.advance(1s);
    settleLayout();
    EXPECT_EQ(editor.topLine(), 140u);
    EXPECT_TRUE(reported.empty()) << "the editor keeping its place is not a person scrolling it";

    // A person scrolling lets go of the place: a width change after keeps what the person chose.
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(editor.scrollView());
    gtk_adjustment_set_value(vertical, gtk_adjustment_get_value(vertical) / 2);
    settleLayout();
    clock.advance(1s);
    auto chosen = editor.topLine();
    ASSERT_TRUE(chosen);
    EXPECT_LT(*chosen, 140u);
}

// A long text just given is measured by the view for seconds after it shows (for longer on a busy
// machine); the caret's line must stay in sight at every key typed meanwhile, until the person scrolls.
TEST_F(SourceTextControllerTest, TheCaretStaysInSightWhileALongTextIsStillBeingMeasured)
{
    std::string text = "# Report\n\n";
    for (int paragraph = 1; text.size() < 5 * 1024 * 1024; ++paragraph)
        text += "Paragraph " + std::to_string(paragraph)
            + ": some *emphasis*, a [link](https://example.org) and `code`, as a long report has them.\n\n";
    auto& editor = make(text);
    show();
    GtkTextView* view = GTK_TEXT_VIEW(editor.textView());
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(editor.scrollView());
    auto caretInSight = [&] {
        GtkTextIter caret;
        gtk_text_buffer_get_iter_at_mark(buffer(), &caret, gtk_text_buffer_get_insert(buffer()));
        GdkRectangle location, visible;
        gtk_text_view_get_iter_location(view, &caret, &location);
        gtk_text_view_get_visible_rect(view, &visible);
        return location.y >= visible.y && location.y + location.height <= visible.y + visible.height;
    };
    // What Ctrl+End does.
    g_signal_emit_by_name(view, "move-cursor", GTK_MOVEMENT_BUFFER_ENDS, 1, FALSE);
    const double firstUpper = gtk_adjustment_get_upper(vertical);
    int outOfSight = 0;
    for (int key = 0; key < 12; ++key) {
        type("x");
        ostrel::testing::iterateMainLoopFor(std::chrono::milliseconds(200));
        if (!caretInSight())
            ++outOfSight;
    }
    // Still being measured: the text grew since the caret went to its end.
    EXPECT_GT(gtk_adjustment_get_upper(vertical), firstUpper + 10000);
    EXPECT_EQ(outOfSight, 0);

    // Moved elsewhere (as the other half of Split does), the view stays there as the text grows.
    editor.scrollTo(0);
    ostrel::testing::iterateMainLoopFor(std::chrono::milliseconds(400));
    EXPECT_EQ(editor.topLine(), 0u);
    EXPECT_FALSE(caretInSight());
}

TEST_F(SourceTextControllerTest, TypewriterCentringKeepsTheCaretLineInTheMiddle)
{
    std::string text;
    for (int line = 0; line < 300; ++line)
        text += "Line " + std::to_string(line) + "\n";
    auto& editor = make(text);
    show();
    editor.setCentresLine(true);
    settleLayout();
    const auto offset = editor.lineIndex().start(150);
    editor.setSelectedRange({ offset, 0 });
    settleLayout();
    GtkTextView* view = GTK_TEXT_VIEW(editor.textView());
    GtkTextIter caret;
    gtk_text_buffer_get_iter_at_offset(buffer(), &caret, int(offset));
    GdkRectangle location;
    gtk_text_view_get_iter_location(view, &caret, &location);
    int x = 0, y = 0;
    gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, location.x, location.y, &x, &y);
    const int height = gtk_widget_get_height(GTK_WIDGET(editor.scrollView()));
    EXPECT_NEAR(y + location.height / 2.0, height / 2.0, location.height);
    EXPECT_TRUE(editor.viewport().isQuiet());
    // A selection does not centre.
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(editor.scrollView());
    const double before = gtk_adjustment_get_value(vertical);
    editor.setSelectedRange({ editor.lineIndex().start(10), 20 });
    EXPECT_EQ(gtk_adjustment_get_value(vertical), before);
}

TEST_F(SourceTextControllerTest, MisspelledWordsAreUnderlinedAndCanBeReplaced)
{
    auto& editor = make("Hello wrld and `wrld` here");
    if (!editor.spelling())
        GTEST_SKIP() << "no dictionary installed";
    editor.spelling()->checkVisible();
    EXPECT_EQ(editor.spelling()->misspelledRanges(), (std::vector<TextRange> { { 6, 4 } }));
    EXPECT_TRUE(editor.spelling()->prepareMenu(0).empty());
    const auto suggestions = editor.spelling()->prepareMenu(8);
    ASSERT_NE(std::find(suggestions.begin(), suggestions.end(), "world"), suggestions.end());
    editor.spelling()->replaceWord("world");
    EXPECT_EQ(editor.text(), "Hello world and `wrld` here");
    EXPECT_TRUE(editor.spelling()->misspelledRanges().empty());
    ASSERT_TRUE(undo());
    EXPECT_EQ(editor.text(), "Hello wrld and `wrld` here");
    // The underline itself is never an undo step.
    EXPECT_FALSE(undo());
}

TEST_F(SourceTextControllerTest, FontChangesRestyleOnlyOnChange)
{
    auto& editor = make("# Heading");
    const auto font = editor.currentFont();
    editor.setFontSize(13);
    editor.setFaceName("No Such Face Anywhere");
    EXPECT_EQ(editor.currentFont(), font);
    editor.setFontSize(20);
    EXPECT_EQ(editor.currentFont().size, 20);
}

TEST_F(SourceTextControllerTest, TheFindBarOpens)
{
    auto& editor = make("find me");
    show();
    editor.showFind();
    settleLayout();
    GtkWidget* child = gtk_widget_get_last_child(editor.widget());
    ASSERT_TRUE(GTK_IS_SEARCH_BAR(child));
    EXPECT_TRUE(gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(child)));
}

// A text of several pieces, each line holding a two-byte character and ending in a two-byte line
// break, so pieces cut wrongly would split one or the other; code blocks in it.
std::string piecesOfText(std::size_t pieces)
{
    std::string text;
    for (int line = 1; text.size() < pieces * SourceTextController::fillPiece; ++line)
        text += "Line " + std::to_string(line) + " caf\u00E9, *emphasis* and `code`\r\n"
            + (line % 20000 == 0 ? "```\r\ncode\r\n  ```\r\n" : "");
    return text + "~~~\r\ncode\r\n~~~\r\n";
}

std::string bufferText(GtkTextBuffer* buffer, bool hidden = true)
{
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char* text = gtk_text_buffer_get_text(buffer, &start, &end, hidden);
    std::string result(text);
    g_free(text);
    return result;
}

// A long text goes in a piece a turn, behind its cover; until it is all in, the editor answers
// with the whole text given (what a save or the close question reads), and edits, commands and
// find change nothing. Then it shows the text, takes edits and has nothing to undo.
TEST_F(SourceTextControllerTest, ALongTextGoesInByPiecesAndIsNotEditedUntilItIsAllIn)
{
    const std::string text = piecesOfText(4);
    auto& editor = make(text);
    GtkWidget* cover = gtk_label_new("Loading");
    editor.setFillCover(cover);
    int filled = 0;
    editor.whenFilled([&] { ++filled; });
    window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), editor.widget());
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(editor.filling());
    EXPECT_TRUE(gtk_widget_get_visible(cover));
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(editor.scrollView())));
    EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(editor.textView())));

    // What the toolkit is handed for each piece ends with the piece: its accessible announcement
    // reads to the terminating zero, and sent the rest of the text with every piece.
    std::vector<std::size_t> readPast;
    const gulong inserts = g_signal_connect(buffer(), "insert-text",
        G_CALLBACK(+[](GtkTextBuffer*, GtkTextIter*, char* piece, int length, std::vector<std::size_t>* past) {
            past->push_back(std::strlen(piece) - std::size_t(length));
        }),
        &readPast);
    std::size_t turns = 0;
    std::size_t largestPiece = 0;
    while (editor.filling() && turns < 100) {
        const int before = gtk_text_buffer_get_char_count(buffer());
        EXPECT_EQ(editor.text(), text);
        EXPECT_EQ(editor.textSize(), text.size());
        EXPECT_EQ(editor.textConversion()(), text);
        editor.perform(MarkdownCommand::Kind::bold);
        EXPECT_TRUE(editor.handle(Command::insertNewline));
        editor.showFind();
        EXPECT_EQ(gtk_text_buffer_get_char_count(buffer()), before);
        // Each piece is kept from the accessible start's announcement, as a text put in at once is.
        EXPECT_EQ(bufferText(buffer(), /*hidden=*/false), "");
        g_main_context_iteration(nullptr, TRUE);
        largestPiece = std::max(largestPiece, std::size_t(gtk_text_buffer_get_char_count(buffer()) - before));
        ++turns;
    }
    ASSERT_FALSE(editor.filling());
    g_signal_handler_disconnect(buffer(), inserts);
    EXPECT_GE(turns, 4u);
    EXPECT_LE(largestPiece, SourceTextController::fillPiece);
    ASSERT_GE(readPast.size(), 4u);
    EXPECT_EQ(*std::max_element(readPast.begin(), readPast.end()), 0u) << "a piece was handed over as the start of all the rest";
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(bufferText(buffer()), text);
    EXPECT_EQ(bufferText(buffer(), /*hidden=*/false), text);
    EXPECT_EQ(editor.text(), text);
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(gtk_text_buffer_get_can_undo(buffer()));
    EXPECT_FALSE(gtk_widget_get_visible(cover));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(editor.scrollView())));
    EXPECT_TRUE(gtk_text_view_get_editable(GTK_TEXT_VIEW(editor.textView())));
    EXPECT_EQ(editor.selectedRange().location, 0u);
    // Its fence lines, found piece by piece, are the whole text's.
    EXPECT_GT(editor.styler().fences().size(), 6u);
    EXPECT_EQ(editor.styler().fences(), MarkdownTokens::fences(editor.utf16Text()));

    editor.perform(MarkdownCommand::Kind::bold);
    EXPECT_EQ(editor.text().substr(0, 4), "****");
    EXPECT_EQ(changes.size(), 1u);
    editor.whenFilled([&] { ++filled; });
    EXPECT_EQ(filled, 2);
}

// Typing kept for the editor while a long text goes in is unsaved work at once: it is reported
// as a change and waits. Once the text is all in it goes in at the caret, the start, not at the
// end where the pieces went in: also what the view is given as it takes the keyboard on showing,
// before its caret is placed. Those who wait for it hear once it is in.
TEST_F(SourceTextControllerTest, TypingKeptWhileALongTextGoesInGoesInAtTheCaretOnceItIsAllIn)
{
    const std::string text = piecesOfText(3);
    auto& editor = make(text);
    auto typeAtCaret = [this](const char* typed) {
        return [this, typed] { gtk_text_buffer_insert_at_cursor(buffer(), typed, -1); };
    };
    window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), editor.widget());
    gtk_window_present(GTK_WINDOW(window));
    g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(editor.filling());
    EXPECT_FALSE(editor.holdsEditsWaiting());

    std::vector<std::string> seenOnceIn;
    editor.whenEditsIn([&] { seenOnceIn.push_back("none waited"); });
    EXPECT_EQ(seenOnceIn.size(), 1u);
    editor.editWhenFilled(typeAtCaret("Kept "));
    EXPECT_TRUE(editor.holdsEditsWaiting());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.back(), text);
    editor.whenEditsIn([&] { seenOnceIn.push_back(editor.text().substr(0, 10)); });
    SignalConnection mapped = connectSignal(editor.textView(), "map", [&] { editor.editWhenFilled(typeAtCaret("then ")); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return !editor.filling(); }));
    mapped.disconnect();

    EXPECT_FALSE(editor.holdsEditsWaiting());
    EXPECT_EQ(editor.text(), "Kept then " + text);
    EXPECT_EQ(editor.selectedRange().location, 10u);
    EXPECT_EQ(seenOnceIn, (std::vector<std::string> { "none waited", "Kept then " }));
    EXPECT_EQ(changes.back(), "Kept then " + text);
    // Undo takes the typing back to the text given, and no further.
    ASSERT_TRUE(undo());
    while (undo()) { }
    EXPECT_EQ(editor.text(), text);

    // Made at once once it is in.
    editor.editWhenFilled(typeAtCaret("Now "));
    EXPECT_FALSE(editor.holdsEditsWaiting());
    EXPECT_EQ(editor.text().substr(0, 4), "Now ");

    // A text given meanwhile instead of the long one takes the typing.
    make(piecesOfText(3));
    g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(controller->filling());
    controller->editWhenFilled(typeAtCaret("Kept "));
    bool in = false;
    controller->whenEditsIn([&] { in = true; });
    controller->setText("short", /*undoable=*/false);
    EXPECT_TRUE(in);
    EXPECT_FALSE(controller->holdsEditsWaiting());
    EXPECT_EQ(controller->text(), "Kept short");
}

// A long text of many short lines: the view measures its lines for seconds after it shows.
std::string manyShortLines(std::size_t pieces)
{
    std::string text = "# Notes\n\n";
    for (int part = 0; text.size() < pieces * SourceTextController::fillPiece; ++part)
        text += "## Part " + std::to_string(part) + "\n\nA *short* note.\n\n";
    return text;
}

// Once typing kept during the fill is in, the caret shows whole below the floating bar's inset, at
// the start or the end, over a line scrolled to meanwhile, as after any typing; and it stays in view
// at every step of the view measuring the rest, which pushes it on, until the person scrolls: the
// other half of Split telling its own place meanwhile does not take the view away.
TEST_F(SourceTextControllerTest, TypingKeptWhileALongTextGoesInShowsOnceItIsInAndWhileItIsMeasured)
{
    struct Case {
        const char* name;
        bool toEnd;
    };
    for (const Case& each : { Case { "at the start", false }, Case { "at the end", true } }) {
        SCOPED_TRACE(each.name);
        if (window)
            gtk_window_destroy(GTK_WINDOW(std::exchange(window, nullptr)));
        auto& editor = make(manyShortLines(3));
        presentWhileFilling();
        ASSERT_TRUE(editor.filling());
        editor.scrollTo(2000);
        editor.editWhenFilled([this, toEnd = each.toEnd] {
            GtkTextIter place;
            if (toEnd)
                gtk_text_buffer_get_end_iter(buffer(), &place);
            else
                gtk_text_buffer_get_start_iter(buffer(), &place);
            gtk_text_buffer_place_cursor(buffer(), &place);
            gtk_text_buffer_insert_at_cursor(buffer(), "Kept", -1);
        });
        ASSERT_TRUE(MainLoop::runUntil([&] { return !editor.filling(); }));
        auto* view = GTK_TEXT_VIEW(editor.textView());
        GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(editor.scrollView());
        auto caretShows = [&] {
            GtkTextIter caret;
            gtk_text_buffer_get_iter_at_mark(buffer(), &caret, gtk_text_buffer_get_insert(buffer()));
            GdkRectangle location;
            gtk_text_view_get_iter_location(view, &caret, &location);
            int x = 0, y = 0;
            gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, location.x, location.y, &x, &y);
            const int height = gtk_widget_get_height(GTK_WIDGET(view));
            return height > 0 && y >= 56 && y + location.height <= height;
        };
        auto step = [] { ostrel::testing::iterateMainLoopFor(std::chrono::milliseconds(25)); };
        // Placed once the view is laid out and has measured the lines around the caret.
        for (int turn = 0; turn < 20 && !caretShows(); ++turn)
            step();
        EXPECT_TRUE(caretShows());
        const double measuredThen = gtk_adjustment_get_upper(vertical);
        int outOfSight = 0;
        for (int turn = 0; turn < 40; ++turn) {
            step();
            if (!caretShows())
                ++outOfSight;
        }
        EXPECT_EQ(outOfSight, 0);
        // The checks came while the view measured the text.
        EXPECT_GT(gtk_adjustment_get_upper(vertical), measuredThen + 20000);
        // The other half of Split telling its own place does not take the view from the typing
        // while the view measures it; once it stood still for a while, a line told is taken.
        const int told = each.toEnd ? 0 : 4000;
        editor.scrollTo(told);
        for (int turn = 0; turn < 5; ++turn)
            step();
        EXPECT_TRUE(caretShows());
        clock.advance(2s);
        editor.scrollTo(told);
        for (int turn = 0; turn < 5; ++turn)
            step();
        EXPECT_FALSE(caretShows());

        // The person scrolling takes the view: it stays where they put it as the text is measured on.
        GtkGesture* pan = touchPanGesture(editor.scrollView());
        ASSERT_NE(pan, nullptr);
        g_signal_emit_by_name(pan, "drag-begin", 10.0, 200.0);
        const double chosen = each.toEnd ? 0 : 400;
        gtk_adjustment_set_value(vertical, chosen);
        for (int turn = 0; turn < 10; ++turn)
            step();
        EXPECT_EQ(gtk_adjustment_get_value(vertical), chosen);
        EXPECT_FALSE(caretShows());
    }
}

// A text given while a long one still goes in replaces it, with nothing of either to undo; an
// editor gone while it fills leaves nothing behind on the loop.
TEST_F(SourceTextControllerTest, AnotherTextOrClosingWhileALongOneGoesInStopsIt)
{
    auto& editor = make(piecesOfText(3));
    int filled = 0;
    editor.whenFilled([&] { ++filled; });
    g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(editor.filling());
    editor.setText("short", /*undoable=*/true);
    EXPECT_FALSE(editor.filling());
    EXPECT_EQ(editor.text(), "short");
    EXPECT_EQ(bufferText(buffer()), "short");
    EXPECT_FALSE(gtk_text_buffer_get_can_undo(buffer()));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(editor.scrollView())));
    MainLoop::runPending();
    EXPECT_EQ(bufferText(buffer()), "short");
    EXPECT_EQ(filled, 0);

    make(piecesOfText(3));
    g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(controller->filling());
    controller.reset();
    MainLoop::runPending();
}

// The scrolled window's wheel (bubbling) or the editor's own (capturing, before it).
GtkEventControllerScroll* wheelOf(GtkScrolledWindow* scroll, GtkPropagationPhase phase)
{
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(scroll));
    GtkEventControllerScroll* found = nullptr;
    for (guint index = 0; index < g_list_model_get_n_items(controllers) && !found; ++index) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, index));
        if (GTK_IS_EVENT_CONTROLLER_SCROLL(controller) && gtk_event_controller_get_propagation_phase(controller) == phase)
            found = GTK_EVENT_CONTROLLER_SCROLL(controller);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return found;
}

// After a long text filled the view with the caret at its end, the view measures the lines from the
// start for minutes, and those above the end have no height until it gets there. A wheel turned up
// there moves the view by a notch's distance at every notch, one by one or quickly: neither does the
// text slide on under the top with the measuring once the person took the view, nor does a notch
// land among the lines not measured yet. Every frame drawn shows the text the person moved to.
TEST_F(SourceTextControllerTest, AWheelTurnedUpAtTheEndOfALongTextStillMeasuredMovesANotchAtATime)
{
    auto& editor = make(manyShortLines(3));
    presentWhileFilling();
    editor.editWhenFilled([this] {
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer(), &end);
        gtk_text_buffer_place_cursor(buffer(), &end);
        gtk_text_buffer_insert_at_cursor(buffer(), "Kept", -1);
    });
    ASSERT_TRUE(MainLoop::runUntil([&] { return !editor.filling(); }));
    auto step = [] { ostrel::testing::iterateMainLoopFor(std::chrono::milliseconds(25)); };
    for (int turn = 0; turn < 20; ++turn)
        step();
    auto* view = GTK_TEXT_VIEW(editor.textView());
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(editor.scrollView());
    auto* ours = wheelOf(editor.scrollView(), GTK_PHASE_CAPTURE);
    auto* scrolled = wheelOf(editor.scrollView(), GTK_PHASE_BUBBLE);
    ASSERT_TRUE(ours && scrolled);
    const auto lines = editor.lineIndex().lineCount();
    ASSERT_GE(editor.topLine().value_or(0), lines - 30);
    const double measuredThen = gtk_adjustment_get_upper(vertical);
    // As the toolkit gives a notch: the editor's wheel first, the scrolled window's unless it took it.
    auto notch = [&] {
        gboolean taken = FALSE;
        g_signal_emit_by_name(ours, "scroll", 0.0, -1.0, &taken);
        if (!taken)
            g_signal_emit_by_name(scrolled, "scroll", 0.0, -1.0, &taken);
    };
    GtkTextIter first;
    gtk_text_buffer_get_start_iter(buffer(), &first);
    int lineY = 0, lineHeight = 0;
    gtk_text_view_get_line_yrange(view, &first, &lineY, &lineHeight);
    ASSERT_GT(lineHeight, 0);
    const auto notchLines = std::size_t(std::ceil(std::pow(gtk_adjustment_get_page_size(vertical), 2.0 / 3.0) / lineHeight));
    // The top line of every frame drawn.
    std::vector<std::size_t> drawn;
    GdkFrameClock* frames = gtk_widget_get_frame_clock(GTK_WIDGET(view));
    ASSERT_NE(frames, nullptr);
    using Seen = std::pair<SourceTextController*, std::vector<std::size_t>*>;
    Seen seen { &editor, &drawn };
    struct Painted {
        GdkFrameClock* frames;
        gulong handler;
        ~Painted() { g_signal_handler_disconnect(frames, handler); }
    } painted { frames, g_signal_connect_swapped(frames, "after-paint", G_CALLBACK(+[](Seen* seen) {
                   seen->second->push_back(seen->first->topLine().value_or(0));
               }), &seen) };
    auto framesDrawn = [&] {
        std::string tops = "top lines drawn:";
        for (auto top : drawn)
            tops += " " + std::to_string(top);
        return tops;
    };
    auto everyFrameNear = [&](std::size_t from, std::size_t notches) {
        const auto lowest = from - notches * (notchLines + 2);
        return std::ranges::all_of(drawn, [&](std::size_t top) { return top >= lowest && top <= from; });
    };
    const auto start = editor.topLine().value_or(0);
    for (int turn = 0; turn < 30; ++turn) {
        SCOPED_TRACE(turn);
        const auto before = editor.topLine().value_or(0);
        drawn.clear();
        notch();
        for (int wait = 0; wait < 20 && editor.topLine() == before; ++wait)
            step();
        // The view stays where the notch took it as the view measures on.
        for (int wait = 0; wait < 2; ++wait)
            step();
        const auto after = editor.topLine().value_or(0);
        EXPECT_LT(after, before);
        EXPECT_LE(before - after, notchLines + 2);
        EXPECT_TRUE(everyFrameNear(before, 1)) << framesDrawn();
    }
    EXPECT_GE(editor.topLine().value_or(0), start - 30 * (notchLines + 2));
    // A quick turn of several notches, 150 ms apart, moves by as many.
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE(turn);
        const auto before = editor.topLine().value_or(0);
        drawn.clear();
        for (int each = 0; each < 7; ++each) {
            notch();
            ostrel::testing::iterateMainLoopFor(std::chrono::milliseconds(150));
        }
        for (int wait = 0; wait < 10; ++wait)
            step();
        const auto after = editor.topLine().value_or(0);
        EXPECT_LT(after, before);
        EXPECT_LE(before - after, 7 * (notchLines + 2));
        EXPECT_FALSE(drawn.empty());
        EXPECT_TRUE(everyFrameNear(before, 7)) << framesDrawn();
    }
    // The notches came while the view measured the text.
    EXPECT_GT(gtk_adjustment_get_upper(vertical), measuredThen + 20000);
}
}
}
