#include <RenderKit/RichTextEditorView.h>
#include <PlatformKitTesting/MainLoopRun.h>
#include <RenderKit/RichTextWebView.h>
#include <RenderKit/WebKitLibrary.h>

#include <PlatformKit/MainLoop.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <dlfcn.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace ostrel {
namespace {

using nlohmann::json;

// How long the page gets to answer here: generous, for a machine busy with other tests.
constexpr std::chrono::seconds pageWait { 90 };

bool waitFor(const std::function<bool()>& done)
{
    return testing::iterateMainLoopUntil(done, pageWait);
}

template<class T>
T run(Task<T> task)
{
    return testing::runOnMainLoop(std::move(task), pageWait);
}

struct GtkStarted {
    GtkStarted() { gtk_init(); }
};

bool webKitIsLoaded()
{
    void* library = ::dlopen(OSTREL_WEBKIT_SONAME, RTLD_LAZY | RTLD_NOLOAD);
    if (library)
        ::dlclose(library);
    return library != nullptr;
}

// A program that links the web views loads WebKit when it makes the first one, not when it starts.
TEST(WebKitLoading, TheFirstWebViewLoadsTheLibrary)
{
    GtkStarted gtkStarted;
    // Nothing this program links brings WebKit in, and this is the first test of its file.
    ASSERT_FALSE(webKitIsLoaded());
    EXPECT_FALSE(WebKitLibrary::isOpen());
    RichTextWebView editor;
    EXPECT_TRUE(webKitIsLoaded());
    EXPECT_TRUE(WebKitLibrary::isOpen());
}

class EditorPage : public ::testing::Test {
protected:
    GtkStarted gtkStarted;
    EditorPage()
    {
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
        gtk_window_set_child(GTK_WINDOW(window), view.widget());
        gtk_window_present(GTK_WINDOW(window));
        controller().onEdit = [this] { ++edits; };
        EXPECT_TRUE(waitFor([&] { return controller().isReady(); }));
    }
    ~EditorPage() override { gtk_window_destroy(GTK_WINDOW(window)); }

    RichTextController& controller() { return editor.controller(); }
    json page(const std::string& body) { return run(editor.runInPage(body, json::object())); }

    RichTextWebView editor;
    RichTextEditorView view { editor, ReaderAppearance::standard() };
    GtkWidget* window = nullptr;
    int edits = 0;
};

TEST_F(EditorPage, ACommandEditsTheLoadedMarkdownAndEverythingElseComesBackAsItWas)
{
    const std::string text = "---\ntitle: Notes\n---\nFirst  paragraph\n\n* one\n* two\n\n| a | b |\n|:-|-:|\n| 1 | 2 |\n\n<div>raw</div>\n";
    run(controller().load(text));
    EXPECT_EQ(run(controller().markdown()), text);
    EXPECT_EQ(page("return document.getElementById('front-matter').textContent"), "---\ntitle: Notes\n---\n");

    run(controller().perform("heading", json { { "level", 2 } }));
    ASSERT_TRUE(waitFor([&] { return edits > 0; }));
    EXPECT_EQ(run(controller().markdown()),
        "---\ntitle: Notes\n---\n## First  paragraph\n\n* one\n* two\n\n| a | b |\n|:-|-:|\n| 1 | 2 |\n\n<div>raw</div>\n");
}

TEST_F(EditorPage, FindCountsMatchesAndStepsThroughThem)
{
    run(controller().load("alpha beta\n\nAlpha gamma alpha\n"));
    EXPECT_EQ(run(controller().find("alpha")), (FindResult { 3, 0 }));
    EXPECT_EQ(run(controller().findNext()), (FindResult { 3, 1 }));
    EXPECT_EQ(run(controller().findPrevious()), (FindResult { 3, 0 }));
    EXPECT_EQ(run(controller().findPrevious()), (FindResult { 3, 2 }));
    EXPECT_EQ(page("return document.querySelectorAll('.find-match').length"), 3);
    run(controller().clearFind());
    EXPECT_EQ(page("return document.querySelectorAll('.find-match').length"), 0);
    // Closing leaves the selection on the match the search was at: what is typed goes there.
    EXPECT_EQ(page("OstrelEditor.type([{ text: 'delta' }]); return OstrelEditor.markdown()"), "alpha beta\n\nAlpha gamma delta\n");
    EXPECT_EQ(run(controller().find("delta")), (FindResult { 1, 0 }));
    run(controller().clearFind());
    EXPECT_EQ(run(controller().find("epsilon")), FindResult::none());
}

// The read a save makes ends the typing's undo step: the typing just after it goes back alone,
// to the text read, however quickly it came.
TEST_F(EditorPage, TypingAfterASaveReadIsAnUndoStepOfItsOwn)
{
    run(controller().load("one\n"));
    page("OstrelEditor.type([{ key: 'TextEnd' }, { text: ' eps' }]); return true");
    EXPECT_EQ(run(controller().markdownAfterKeys()), "one eps\n");
    EXPECT_EQ(page("OstrelEditor.type([{ text: ' zeta' }]); OstrelEditor.undo(); return OstrelEditor.markdown()"), "one eps\n");
    EXPECT_EQ(page("OstrelEditor.undo(); return OstrelEditor.markdown()"), "one\n");
}

TEST_F(EditorPage, InsetFocusModeAndAppearanceReachThePage)
{
    run(controller().load("one\n\ntwo\n\nthree\n"));
    controller().setTopInset(48);
    controller().setFocusesParagraph(true);
    ASSERT_TRUE(waitFor([&] {
        return page("return document.documentElement.style.getPropertyValue('--ostrel-top-inset')") == "48px";
    }));
    ASSERT_TRUE(waitFor([&] { return page("return document.querySelectorAll('.faded').length") == 2; }));

    ReaderAppearance dark;
    dark.theme = ReaderAppearance::Theme::dark;
    view.setAppearance(dark);
    ASSERT_TRUE(waitFor([&] { return page("return document.documentElement.getAttribute('data-theme')") == "dark"; }));
    // Display-only decorations never reach the text.
    EXPECT_EQ(run(controller().markdown()), "one\n\ntwo\n\nthree\n");
}

TEST_F(EditorPage, LinksEscapeAndTaskBoxesReportThroughTheBridge)
{
    std::vector<std::string> links;
    int escapes = 0;
    controller().onLink = [&](const std::string& href) { links.push_back(href); };
    controller().onEscape = [&] { ++escapes; };
    run(controller().load("See [the docs](docs/index.md).\n\n- [ ] open\n"));

    // A plain click places the caret; with Control it follows the link.
    page("document.querySelector('a').dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }))");
    page("document.querySelector('a').dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true }))");
    ASSERT_TRUE(waitFor([&] { return !links.empty(); }));
    EXPECT_EQ(links, (std::vector<std::string> { "docs/index.md" }));

    run(controller().focus());
    page("document.querySelector('.ProseMirror').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }))");
    ASSERT_TRUE(waitFor([&] { return escapes == 1; }));

    // What a press on the box's pseudo-element reaches: the item itself.
    page("document.querySelector('li.task-item').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }))");
    EXPECT_TRUE(waitFor([&] { return run(controller().markdown()) == "See [the docs](docs/index.md).\n\n- [x] open\n"; }));
}

// Typing that came before the page was ready: given at the caret where the loaded text starts,
// in order, Enter and Backspace working as they do when pressed in the page.
TEST(EditorPageLoading, KeysGivenBeforeThePageIsReadyGoIntoTheTextInOrder)
{
    GtkStarted gtkStarted;
    RichTextWebView editor;
    RichTextEditorView view { editor, ReaderAppearance::standard() };
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_child(GTK_WINDOW(window), view.widget());
    gtk_window_present(GTK_WINDOW(window));
    auto& controller = editor.controller();
    ASSERT_FALSE(controller.isReady());

    run(controller.load("# Heron\n\nThe heron waits.\n"));
    using Kind = TypedKeys::Key::Kind;
    run(controller.type({ { Kind::text, "Egret" }, { Kind::enter, {} }, { Kind::text, "Grey x" }, { Kind::backspace, {} },
        { Kind::text, "heron\xF0\x9F\x90\xA6 " } }));
    ASSERT_TRUE(waitFor([&] { return controller.isReady() && controller.takesKeys(); }));
    EXPECT_TRUE(waitFor([&] {
        return run(controller.markdown()) == "# Egret\n\n# Grey heron\xF0\x9F\x90\xA6 Heron\n\nThe heron waits.\n";
    })) << run(controller.markdown()).value_or("");

    // A Backspace with no typed character before it takes the page's own character.
    run(controller.type({ { Kind::backspace, {} }, { Kind::backspace, {} }, { Kind::text, "!" } }));
    EXPECT_TRUE(waitFor([&] { return run(controller.markdown()) == "# Egret\n\n# Grey heron!Heron\n\nThe heron waits.\n"; }))
        << run(controller.markdown()).value_or("");
    gtk_window_destroy(GTK_WINDOW(window));
}

// On a busy machine the keys a person presses as they turn to the editor can reach the page before
// its document: the document would replace what they typed and put the caret back at its start.
TEST_F(EditorPage, KeysThatReachThePageBeforeItsTextAreTypedAfterItWhereTheySentTheCaret)
{
    page(R"(const editor = document.querySelector('.ProseMirror');
        const press = (key, ctrlKey = false) =>
            editor.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey, bubbles: true, cancelable: true }));
        press('Home', true); press('A'); press('End', true); press(' '); press('I'); press('t'); press('x'); press('Backspace');
        return 0)");
    run(controller().load("# Heron\n\nThe heron waits.\n"));
    EXPECT_TRUE(waitFor([&] { return run(controller().markdown()) == "# AHeron\n\nThe heron waits. It\n"; }))
        << run(controller().markdown()).value_or("");
    EXPECT_GT(edits, 0);

    // Once the page has its text, keys the window kept go at the caret they sent, as they came.
    using Kind = TypedKeys::Key::Kind;
    run(controller().type({ { Kind::toStart, {} }, { Kind::text, "The " }, { Kind::toEnd, {} }, { Kind::text, " dreamt." } }));
    EXPECT_TRUE(waitFor([&] { return run(controller().markdown()) == "# The AHeron\n\nThe heron waits. It dreamt.\n"; }))
        << run(controller().markdown()).value_or("");
}

// Ctrl+End and Ctrl+Home that reach the page as its editor takes the keyboard (the first key a
// person presses once the document shows) send the caret to the text's end and start.
TEST_F(EditorPage, CtrlEndAndCtrlHomeSendTheCaretWhereverTheKeyboardWasBefore)
{
    run(controller().load("# Heron\n\nThe heron waits.\n"));
    EXPECT_EQ(page(R"(document.activeElement.blur();
        const press = (key) => document.querySelector('.ProseMirror').dispatchEvent(
            new KeyboardEvent('keydown', { key, ctrlKey: true, bubbles: true, cancelable: true }));
        press('End'); OstrelEditor.type([{ text: ' It' }]);
        press('Home'); OstrelEditor.type([{ text: 'A' }]);
        return OstrelEditor.markdown())"),
        "# AHeron\n\nThe heron waits. It\n");
}

// A press on the page before its document would place the caret in the empty editor that the
// document replaces: it is kept and puts the caret where it was pressed once the text is in. A
// press the window kept comes with the typing.
TEST_F(EditorPage, APressBeforeThePageHasItsTextPutsTheCaretWhereItWasPressed)
{
    page(R"(document.body.dispatchEvent(new MouseEvent('mousedown',
        { button: 0, clientX: 400, clientY: 560, bubbles: true, cancelable: true })); return 0)");
    run(controller().load("# Heron\n\nThe heron waits.\n"));
    EXPECT_EQ(page("OstrelEditor.type([{ text: ' It' }]); return OstrelEditor.markdown()"), "# Heron\n\nThe heron waits. It\n");

    const json inHeading = page(R"(const range = document.createRange();
        const heading = document.querySelector("h1").firstChild;
        range.setStart(heading, 2);
        range.setEnd(heading, 3);
        const box = range.getBoundingClientRect();
        return [box.left + 1, box.top + box.height / 2])");
    ASSERT_TRUE(inHeading.is_array() && inHeading.size() == 2) << inHeading.dump();
    using Kind = TypedKeys::Key::Kind;
    run(controller().type({ { Kind::press, {}, inHeading[0].get<double>(), inHeading[1].get<double>() }, { Kind::text, "X" } }));
    EXPECT_TRUE(waitFor([&] { return run(controller().markdown()) == "# HeXron\n\nThe heron waits. It\n"; }))
        << run(controller().markdown()).value_or("");
}

TEST_F(EditorPage, AfterACrashThePageIsLoadedAgainWithTheKnownText)
{
    run(controller().load("kept\n"));
    controller().setTopInset(12);
    page("return 0"); // the web process is up
    webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(editor.widget()));
    ASSERT_TRUE(waitFor([&] { return controller().recoveries() == 1 && controller().isReady(); }));
    EXPECT_EQ(run(controller().markdown()), "kept\n");
    // The ready handling's sends are still under way when the page counts as ready.
    EXPECT_TRUE(waitFor([&] {
        return page("return document.documentElement.style.getPropertyValue('--ostrel-top-inset')") == "12px";
    }));
    EXPECT_TRUE(waitFor([&] { return page("return OstrelEditor.markdown()") == "kept\n"; }));
}

}
}
