/*
 * Drives the controller of the rich text editor against a scripted page, with no web view: calls
 * to the page are recorded and answered from a table, and the page's messages are fed to handle()
 * as JSON text. The controller stores text, appearance, inset and typed keys until the page says
 * "ready", then sends them in a set order; after a crash it loads the page again and the next
 * "ready" sends the stored state anew. Queued work runs on the main loop, so tests run the loop
 * before they look at the calls. The last test puts a RichTextEditor on top, which passes
 * appearance changes on.
 */
#include <RenderKit/RichTextController.h>
#include <RenderKit/RichTextEditor.h>

#include "../src/CallbackAwaitPrivate.h"
#include "RenderTestSupport.h"

#include <PlatformKit/MainLoop.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace ostrel {
namespace {

using nlohmann::json;
using testing::appearanceBody;
using testing::runTask;

// An editor page that answers each call from a table of answers by function body.
class ScriptedEditorPage : public EditorPageHost {
public:
    struct Call {
        std::string body;
        json arguments;
    };
    // Both parameters are taken by value because the coroutine can stay suspended long after the
    // caller's temporaries are gone.
    Task<json> runInPage(std::string body, json arguments) override
    {
        // The call is noted before any wait or failure, so a held or failing call shows up in the
        // list too.
        calls.push_back({ body, arguments });
        if (holding) {
            // The callback that would resume this call is put in held, and the call stays
            // suspended until releaseHeld() runs it. The flag is read on entry: clearing it lets
            // new calls through, but a call already held still needs its release.
            auto released = render::awaitCallback<bool>([this](auto release) { held.push_back(std::move(release)); });
            co_await released;
        }
        if (failing)
            throw std::runtime_error("page gone");
        // A body with no entry in the table is answered with JSON null.
        auto answer = answers.find(body);
        co_return answer == answers.end() ? json() : answer->second;
    }
    void loadEditorPage() override { ++loads; }
    std::uint64_t keyEventsHandedOn() const override { return handedKeys; }
    void releaseHeld()
    {
        // The list is emptied before the callbacks run, because a released call may let the
        // controller make another one that is held in turn. That one lands in the fresh list and
        // waits for the next release, and the vector being walked does not change.
        auto waiting = std::exchange(held, {});
        for (auto& release : waiting)
            release(true);
    }

    std::vector<std::string> bodies() const
    {
        std::vector<std::string> result;
        for (auto& call : calls)
            result.push_back(call.body);
        return result;
    }

    std::vector<Call> calls;
    std::map<std::string, json> answers;
    int loads = 0;
    std::uint64_t handedKeys = 0;
    bool failing = false;
    bool holding = false;
    std::vector<std::function<void(bool)>> held;
};

const std::string loadBody = "return OstrelEditor.load(input)";
// Calls that come after the keys handed on before them.
std::string afterKeys(const std::string& call)
{
    return "return OstrelEditor.afterKeys(handedKeys, () => " + call + ")";
}
const std::string markdownBody = "return OstrelEditor.markdown()";
const std::string commandBody = afterKeys("OstrelEditor.command(name, value)");
const std::string findBody = "return OstrelEditor.find(query)";
const std::string focusBody = "OstrelEditor.setFocus(on, fade)";
const std::string insetBody = "document.documentElement.style.setProperty('--ostrel-top-inset', inset + 'px')";
// What one ready handling sends, in this order, when a text is stored and no typed keys wait.
// Without a text the load is left out; waiting keys go between the load and the focus call. Tests
// index page.calls by these positions, so a change of order has to be followed there.
const std::vector<std::string> readySends { appearanceBody, insetBody, loadBody, focusBody };

class RichTextControllerTest : public ::testing::Test {
protected:
    // handle() marks the controller ready and begins the sends; running the pending work lets the
    // rest go out before the test goes on. It may be called again after a crash, or while the
    // controller is ready, and each time sets off the whole handling.
    void becomeReady()
    {
        controller.handle(R"({"type":"ready"})");
        MainLoop::runPending();
        ASSERT_TRUE(controller.isReady());
    }
    testing::TemporaryFolder web;
    ScriptedEditorPage page;
    // The controller asks the page to load while it is being constructed, so loads is already 1
    // when a test begins. The page and the folder therefore have to be declared above it; being
    // destroyed in reverse order, they also outlive it.
    RichTextController controller { ReaderAppearance::standard(), std::make_unique<AssetSchemeHandler>(web.path()), page };
};

TEST_F(RichTextControllerTest, TextLoadedBeforeReadyIsKeptAndOnlyTheLastIsSentByTheReadyHandling)
{
    EXPECT_EQ(page.loads, 1);
    // Nullopt means that no text is known yet, which is not the same as an empty text.
    EXPECT_EQ(runTask(controller.markdown()), std::nullopt);
    runTask(controller.load("first\n"));
    runTask(controller.load("second\n"));
    EXPECT_TRUE(page.calls.empty());
    EXPECT_EQ(runTask(controller.markdown()), "second\n");

    int resumed = 0;
    startDetached(controller.waitUntilReady(), [&](Outcome<void> outcome) { resumed += outcome.hasValue() ? 1 : 0; });
    becomeReady();
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(page.bodies(), readySends);
    // The positions are those of readySends: 2 is the load, 3 the focus call, 1 the inset and 0
    // the appearance. Nothing but the text was set, so the others carry the starting values, with
    // an inset of 0, no paragraph focus and a fade of 0.35.
    EXPECT_EQ(page.calls[2].arguments["input"], (json { { "source", "second\n" }, { "body", "second\n" } }));
    EXPECT_EQ(page.calls[3].arguments, (json { { "on", false }, { "fade", 0.35 } }));
    EXPECT_EQ(page.calls[1].arguments, (json { { "inset", 0.0 } }));
    EXPECT_EQ(page.calls[0].arguments["values"], ReaderAppearance::standard().scriptValues(ReaderAppearance::Theme::light));
}

TEST_F(RichTextControllerTest, TheLoadInputCarriesFrontMatterOnlyWhenThereIsSome)
{
    struct Case {
        std::string markdown;
        json expected;
    };
    // A front matter with no entries still counts as one: two fences alone give a line offset of 2
    // and an empty array, while a plain text has neither key. The source keeps the whole text, and
    // the body is what follows the closing fence.
    const Case cases[] = {
        { "# Plain\n", { { "source", "# Plain\n" }, { "body", "# Plain\n" } } },
        { "---\n---\nBody\n", { { "source", "---\n---\nBody\n" }, { "body", "Body\n" }, { "lineOffset", 2 }, { "frontMatter", json::array() } } },
        { "---\ntitle: Hi\ntags: [a, b]\n---\nBody\n",
            { { "source", "---\ntitle: Hi\ntags: [a, b]\n---\nBody\n" }, { "body", "Body\n" }, { "lineOffset", 4 },
                { "frontMatter", json::array({ json::array({ "title", "Hi" }), json::array({ "tags", json::array({ "a", "b" }) }) }) } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markdown);
        EXPECT_EQ(RichTextController::loadInput(c.markdown), c.expected);
    }
}

TEST_F(RichTextControllerTest, MarkdownIsReadFromThePageAndFallsBackToTheLastKnownText)
{
    runTask(controller.load("mine\n"));
    becomeReady();

    // A text answer replaces the stored text, so the later reads fall back to "edited\n" and not
    // to "mine\n". They meet three unusable answers in turn: a number, a null because the table
    // entry is gone, and an exception. The exception has to stay inside the controller, since
    // runTask would rethrow it here.
    page.answers[markdownBody] = "edited\n";
    EXPECT_EQ(runTask(controller.markdown()), "edited\n");
    page.answers[markdownBody] = 42;
    EXPECT_EQ(runTask(controller.markdown()), "edited\n");
    page.answers.erase(markdownBody);
    EXPECT_EQ(runTask(controller.markdown()), "edited\n");
    page.failing = true;
    EXPECT_EQ(runTask(controller.markdown()), "edited\n");
}

// A save straight after typing reads the page once it has taken the keys pressed before; other
// reads (the turns between editors) do not wait for them.
TEST_F(RichTextControllerTest, MarkdownForASaveWaitsInThePageForTheKeysHandedOn)
{
    runTask(controller.load("mine\n"));
    // The count of keys at the moment of "ready" is the controller's zero point. With 2 then and 6
    // at the time of the read, the page is told to wait for 6 - 2 = 4.
    page.handedKeys = 2;
    becomeReady();
    page.calls.clear();
    page.handedKeys = 6;
    const std::string readAfterKeys = "return OstrelEditor.afterKeys(handedKeys, () => OstrelEditor.markdown(true), wait)";
    page.answers[readAfterKeys] = "mine, typed\n";
    EXPECT_EQ(runTask(controller.markdownAfterKeys()), "mine, typed\n");
    ASSERT_EQ(page.calls.size(), 1u);
    EXPECT_EQ(page.calls[0].body, readAfterKeys);
    // It waits longer than a command for them: the keys reach a busy page one at a time.
    EXPECT_EQ(page.calls[0].arguments, (json { { "handedKeys", 4 }, { "wait", 3000 } }));

    page.calls.clear();
    // This shorter answer becomes the last text known, which is why the check at the end expects
    // "mine, ty\n" and not the longer text read before it.
    page.answers[markdownBody] = "mine, ty\n";
    EXPECT_EQ(runTask(controller.markdown()), "mine, ty\n");
    EXPECT_EQ(page.bodies(), (std::vector<std::string> { markdownBody }));
    EXPECT_FALSE(page.calls[0].arguments.contains("handedKeys"));
    // An answer that is not text keeps the last text known, as for any read.
    page.answers[readAfterKeys] = 42;
    EXPECT_EQ(runTask(controller.markdownAfterKeys()), "mine, ty\n");
}

TEST_F(RichTextControllerTest, CommandsAndSelectionCallsBeforeReadyAreDroppedNotKept)
{
    // Each of these tasks has to end by itself while there is no page to answer, as runTask waits
    // for it. If one were stored instead, it would show among the calls of the ready handling
    // below.
    runTask(controller.perform("bold"));
    runTask(controller.rememberSelection());
    runTask(controller.focus());
    runTask(controller.clearFind());
    runTask(controller.undo());
    runTask(controller.redo());
    EXPECT_EQ(runTask(controller.find("x")), FindResult::none());
    EXPECT_TRUE(page.calls.empty());
    // Keys the web view handed on before the page was there are not the page's to wait for.
    page.handedKeys = 3;
    becomeReady();
    EXPECT_EQ(page.bodies(), (std::vector<std::string> { appearanceBody, insetBody, focusBody }));

    page.calls.clear();
    // With 3 keys counted at "ready" and 10 now, the calls below carry 10 - 3 = 7.
    page.handedKeys = 10;
    runTask(controller.perform("heading", json { { "level", 2 } }));
    runTask(controller.perform("link", json { { "href", "https://example.com" }, { "text", "Example" } }));
    runTask(controller.rememberSelection());
    runTask(controller.focus());
    runTask(controller.undo());
    runTask(controller.redo());
    EXPECT_EQ(page.bodies(), (std::vector<std::string> { commandBody, commandBody, afterKeys("OstrelEditor.rememberSelection()"),
                                 "OstrelEditor.focus()", afterKeys("OstrelEditor.undo()"), afterKeys("OstrelEditor.redo()") }));
    EXPECT_EQ(page.calls[0].arguments, (json { { "name", "heading" }, { "value", { { "level", 2 } } }, { "handedKeys", 7 } }));
    EXPECT_EQ(page.calls[1].arguments["value"]["text"], "Example");
    // Each call that acts on the text waits in the page for the keys handed on since it started.
    for (const auto& call : page.calls) {
        SCOPED_TRACE(call.body);
        EXPECT_EQ(call.arguments.contains("handedKeys"), call.body != "OstrelEditor.focus()");
        if (call.arguments.contains("handedKeys")) {
            EXPECT_EQ(call.arguments["handedKeys"], 7);
        }
    }
}

TEST_F(RichTextControllerTest, FindAnswersThatAreNotCountAndIndexGiveNone)
{
    becomeReady();
    struct Case {
        json answer;
        FindResult expected;
    };
    // Both numbers have to be integers under their names in an object. A missing index, a count
    // given as "3", a bare array with the right numbers and a null all give none().
    const Case cases[] = {
        { { { "count", 3 }, { "index", 1 } }, { 3, 1 } },
        { { { "count", 3 } }, FindResult::none() },
        { { { "count", "3" }, { "index", 0 } }, FindResult::none() },
        { json::array({ 3, 1 }), FindResult::none() },
        { json(), FindResult::none() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.dump());
        page.answers[findBody] = c.answer;
        EXPECT_EQ(runTask(controller.find("needle")), c.expected);
    }
    EXPECT_EQ(page.calls.back().arguments, (json { { "query", "needle" } }));
    page.answers["return OstrelEditor.findNext()"] = json { { "count", 2 }, { "index", 1 } };
    EXPECT_EQ(runTask(controller.findNext()), (FindResult { 2, 1 }));
    // A page that throws also ends in none(), and the failure does not reach the caller.
    page.failing = true;
    EXPECT_EQ(runTask(controller.findPrevious()), FindResult::none());
}

TEST_F(RichTextControllerTest, PagePropertiesAreSentOnlyWhenChangedAndReady)
{
    controller.setTopInset(52);
    controller.setFocusesParagraph(true);
    MainLoop::runPending();
    EXPECT_TRUE(page.calls.empty());
    becomeReady();
    // Values set before "ready" are stored and go out with the ready handling. No text was loaded,
    // so there is no load call here and the focus call is at position 2, not 3.
    EXPECT_EQ(page.calls[1].arguments, (json { { "inset", 52.0 } }));
    EXPECT_EQ(page.calls[2].arguments, (json { { "on", true }, { "fade", 0.35 } }));

    page.calls.clear();
    // Setting a value the controller already holds queues nothing; 0.35 is the fade it started
    // with.
    controller.setTopInset(52);
    controller.setFocusesParagraph(true);
    controller.setFadedOpacity(0.35);
    MainLoop::runPending();
    EXPECT_TRUE(page.calls.empty());

    // The send runs after the setter returns, with the values current by then.
    controller.setFadedOpacity(0.5);
    controller.setFocusesParagraph(false);
    EXPECT_TRUE(page.calls.empty());
    MainLoop::runPending();
    ASSERT_EQ(page.bodies(), (std::vector<std::string> { focusBody, focusBody }));
    // The fade was changed first and queued this send, yet it already carries the paragraph focus
    // set after it.
    EXPECT_EQ(page.calls[0].arguments, (json { { "on", false }, { "fade", 0.5 } }));

    page.calls.clear();
    // NaN is not equal to itself, so it looks like a change even when set twice in a row, and each
    // call sends the inset.
    controller.setTopInset(std::numeric_limits<double>::quiet_NaN());
    controller.setTopInset(std::numeric_limits<double>::quiet_NaN());
    MainLoop::runPending();
    EXPECT_EQ(page.bodies(), (std::vector<std::string> { insetBody, insetBody }));
}

TEST_F(RichTextControllerTest, AppearanceIsKeptUntilReadyAndUsesTheResolvedThemeForSystem)
{
    ReaderAppearance appearance;
    appearance.fontSize = 20;
    // The theme of this appearance is still system, so the dark passed beside it decides what the
    // page gets.
    runTask(controller.apply(appearance, ReaderAppearance::Theme::dark));
    EXPECT_TRUE(page.calls.empty());
    becomeReady();
    EXPECT_EQ(page.calls[0].arguments["values"]["theme"], "dark");
    EXPECT_EQ(page.calls[0].arguments["values"]["fontSize"], 20.0);

    page.calls.clear();
    appearance.theme = ReaderAppearance::Theme::light;
    // The same dark is passed again, but the appearance now names light itself, and that wins.
    // Once the controller is ready, the task sends the appearance without waiting for another
    // "ready".
    runTask(controller.apply(appearance, ReaderAppearance::Theme::dark));
    ASSERT_EQ(page.bodies(), (std::vector<std::string> { appearanceBody }));
    EXPECT_EQ(page.calls[0].arguments["values"]["theme"], "light");
}

TEST_F(RichTextControllerTest, MessagesOfTheWrongShapeOrSizeAreDropped)
{
    int edits = 0;
    int escapes = 0;
    std::vector<std::string> links;
    controller.onEdit = [&] { ++edits; };
    controller.onEscape = [&] { ++escapes; };
    controller.onLink = [&](const std::string& href) { links.push_back(href); };

    // Makes an "edited" message of exactly the given size by filling an extra "pad" value, which
    // does not keep the message from being taken. Every character is one byte, so the two padded
    // rows lie right at the limit: 2048 bytes are accepted and 2049 are dropped.
    auto padded = [](std::size_t bytes) {
        std::string head = R"({"type":"edited","pad":")";
        std::string tail = R"("})";
        return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
    };
    const std::pair<std::string, int> cases[] = {
        { R"({"type":"edited"})", 1 },
        { padded(2048), 1 },
        { padded(2049), 0 },
        { R"(["edited"])", 0 },
        { R"({"type":7})", 0 },
        { "not json", 0 },
        { R"({"type":"unknown"})", 0 },
    };
    for (const auto& [message, expected] : cases) {
        SCOPED_TRACE(message.substr(0, 40));
        // The count starts afresh for each message, so a wrong result shows at its own row and
        // does not carry into the next.
        edits = 0;
        controller.handle(message);
        EXPECT_EQ(edits, expected);
    }

    controller.handle(R"({"type":"escape"})");
    // Of the three link messages just this one has a text as its href; the missing one and the
    // number are dropped without calling onLink.
    controller.handle(R"({"type":"link","href":"https://example.com/a"})");
    controller.handle(R"({"type":"link"})");
    controller.handle(R"({"type":"link","href":5})");
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(links, (std::vector<std::string> { "https://example.com/a" }));
}

// The window weighs its own newest step against the page's: when the page last changed its text
// and whether its history still holds a step to undo, and one to redo, which a load starts
// afresh. The Edit menu follows the history as it changes.
TEST_F(RichTextControllerTest, AnEditNotesWhenAndWhetherThePageCanUndoAndRedo)
{
    becomeReady();
    int noted = 0;
    int histories = 0;
    auto subscription = controller.observeEdits([&] { ++noted; });
    auto watching = controller.observeHistory([&] { ++histories; });
    // The earliest possible time stands for "no edit yet", so it compares as older than a step
    // made at any real moment.
    EXPECT_EQ(controller.lastEditAt(), std::chrono::steady_clock::time_point::min());
    EXPECT_FALSE(controller.pageCanUndo());
    EXPECT_FALSE(controller.pageCanRedo());
    auto before = std::chrono::steady_clock::now();
    struct Case {
        const char* message;
        bool canUndo;
        bool canRedo;
    };
    // A flag counts only when it is a boolean. "no" and 0 are therefore treated like flags that
    // are missing, and both read as true.
    const Case cases[] = {
        { R"({"type":"edited","canUndo":true,"canRedo":false})", true, false },
        { R"({"type":"edited","canUndo":true,"canRedo":true})", true, true },
        { R"({"type":"edited","canUndo":false,"canRedo":true})", false, true },
        { R"({"type":"edited"})", true, true }, // a page that does not say is taken as able to
        { R"({"type":"edited","canUndo":"no","canRedo":0})", true, true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.message);
        controller.handle(test.message);
        EXPECT_EQ(controller.pageCanUndo(), test.canUndo);
        EXPECT_EQ(controller.pageCanRedo(), test.canRedo);
    }
    // Every accepted message counts as an edit, which makes 5. The history starts as false and
    // false and becomes true/false, true/true, false/true and true/true, which makes 4 changes;
    // the fifth message leaves it at true/true and is not told.
    EXPECT_EQ(noted, 5);
    EXPECT_EQ(histories, 4) << "told as the history changed, not at an edit that left it as it was";
    EXPECT_GE(controller.lastEditAt(), before);
    runTask(controller.load("fresh\n"));
    EXPECT_FALSE(controller.pageCanUndo()) << "a load empties the page's history";
    EXPECT_FALSE(controller.pageCanRedo());
    EXPECT_EQ(histories, 5) << "the emptied history is told";
    EXPECT_EQ(noted, 5) << "a load is no edit";
}

TEST_F(RichTextControllerTest, OnlyTheEditorPageLoadsTheControllerStartedAreAdmitted)
{
    const std::string editor(AssetSchemeHandler::editorURL);
    // The load begun by the constructor allows one navigation to the editor's address. The refused
    // attempts, among them the right address with a false flag, do not use it up; the first match
    // does, so the same address is refused the second time.
    EXPECT_FALSE(controller.decideNavigation("https://example.com/", true));
    EXPECT_FALSE(controller.decideNavigation(std::nullopt, true));
    EXPECT_FALSE(controller.decideNavigation(editor, false));
    EXPECT_TRUE(controller.decideNavigation(editor, true));
    EXPECT_FALSE(controller.decideNavigation(editor, true));

    // A crash starts a new load, and with it one more navigation is allowed, again for a single
    // use.
    controller.webContentProcessTerminated();
    EXPECT_TRUE(controller.decideNavigation(editor, true));
    EXPECT_FALSE(controller.decideNavigation(editor, true));
}

TEST_F(RichTextControllerTest, ACrashReloadsThePageAndTheNextReadyHandlingSendsEverythingAgain)
{
    runTask(controller.load("text\n"));
    becomeReady();
    // The inset is changed after the first "ready", so it has to be stored as well as sent: the
    // page loaded after the crash is given 10 and not the starting 0.
    controller.setTopInset(10);
    MainLoop::runPending();

    controller.webContentProcessTerminated();
    EXPECT_EQ(controller.recoveries(), 1);
    EXPECT_EQ(page.loads, 2);
    // The controller stops being ready as soon as the crash is reported, so the command below is
    // dropped and not sent to a page that is still loading.
    EXPECT_FALSE(controller.isReady());
    page.calls.clear();
    runTask(controller.perform("bold"));
    EXPECT_TRUE(page.calls.empty());

    becomeReady();
    EXPECT_EQ(page.bodies(), readySends);
    EXPECT_EQ(page.calls[1].arguments["inset"], 10.0);
    EXPECT_EQ(page.calls[2].arguments["input"]["source"], "text\n");

    // A second "ready" while ready runs the whole handling again.
    page.calls.clear();
    becomeReady();
    EXPECT_EQ(page.bodies(), readySends);
}

// Keys typed before the page could take them go after the text, in order; meanwhile a key
// pressed at the page would be lost, so the controller says it takes none.
TEST_F(RichTextControllerTest, KeysTypedBeforeThePageHasItsTextAreSentAfterIt)
{
    const std::string typeBody = "return OstrelEditor.type(keys)";
    const TypedKeys::Key first { TypedKeys::Key::Kind::text, "Quick " };
    const TypedKeys::Key enter { TypedKeys::Key::Kind::enter, {} };
    const TypedKeys::Key second { TypedKeys::Key::Kind::text, "typing" };

    runTask(controller.load("text\n"));
    // The two calls made before "ready" reach the page as one, with their keys joined in the order
    // they came: first, enter, second.
    runTask(controller.type({ first, enter }));
    runTask(controller.type({ second }));
    EXPECT_TRUE(page.calls.empty());
    EXPECT_FALSE(controller.takesKeys());

    becomeReady();
    EXPECT_EQ(page.bodies(), (std::vector<std::string> { appearanceBody, insetBody, loadBody, typeBody, focusBody }));
    EXPECT_EQ(page.calls[3].arguments["keys"], TypedKeys::pageInput({ first, enter, second }));
    EXPECT_TRUE(controller.takesKeys());

    // Ready and given the text, the page takes keys at once.
    page.calls.clear();
    // This is a single send with no ready handling around it, as the list of bodies shows.
    runTask(controller.type({ first }));
    EXPECT_EQ(page.bodies(), (std::vector<std::string> { typeBody }));

    // A page loaded anew keeps them again until it has the text.
    controller.webContentProcessTerminated();
    page.calls.clear();
    EXPECT_FALSE(controller.takesKeys());
    runTask(controller.type({ second }));
    EXPECT_TRUE(page.calls.empty());
    becomeReady();
    EXPECT_EQ(page.bodies(), (std::vector<std::string> { appearanceBody, insetBody, loadBody, typeBody, focusBody }));
    // Only the key typed since the crash is sent. The keys given to the earlier page have left the
    // store and are not typed a second time.
    EXPECT_EQ(page.calls[3].arguments["keys"], TypedKeys::pageInput({ second }));
}

// After a crash the new page starts empty: until the ready handling has given it the stored
// text, reading the text back must not take the empty page's answer for the document.
TEST_F(RichTextControllerTest, DuringTheReadyHandlingTheStoredTextIsNotReplacedByTheEmptyPage)
{
    runTask(controller.load("kept\n"));
    becomeReady();
    controller.webContentProcessTerminated();
    page.calls.clear();
    // The new page would answer a read with an empty text, so if the controller asked it now, ""
    // would take the place of the stored text.
    page.answers[markdownBody] = "";
    // Holding the first send keeps the handling in the gap under test: the controller already
    // counts as ready, but the page has not been given its text.
    page.holding = true;
    controller.handle(R"({"type":"ready"})");
    ASSERT_TRUE(controller.isReady());
    ASSERT_EQ(page.bodies(), (std::vector<std::string> { appearanceBody }));

    // The outer optional says whether the task has ended, the inner one is the answer of
    // markdown() itself. The read has to end while the page is still holding, which shows that it
    // does not wait for a page call.
    std::optional<std::optional<std::string>> text;
    startDetached(controller.markdown(), [&](auto outcome) { text = outcome.value(); });
    MainLoop::runPending();
    EXPECT_EQ(text, std::optional<std::string>("kept\n"));

    // A text loaded meanwhile reaches the page at once and is not sent a second time.
    startDetached(controller.load("newer\n"));
    // Clearing the flag lets the coming calls through, while those already held need their
    // release. The condition releases again on each turn until all four calls are made and none is
    // left waiting.
    page.holding = false;
    MainLoop::runUntil([&] {
        page.releaseHeld();
        return page.calls.size() >= 4 && page.held.empty();
    });
    MainLoop::runPending();
    // The load was called while the appearance was still held, so it stands second, before the
    // inset. The handling then goes on with the inset, finds the text already given and makes no
    // load of its own.
    EXPECT_EQ(page.bodies(), (std::vector<std::string> { appearanceBody, loadBody, insetBody, focusBody }));
    EXPECT_EQ(page.calls[1].arguments["input"]["source"], "newer\n");
}

TEST(RichTextControllerLifetime, WaitersHearThatTheControllerWentAway)
{
    testing::TemporaryFolder web;
    ScriptedEditorPage page;
    // Held by pointer so that the test can destroy the controller while a waiter is suspended. The
    // page and the folder are declared first and outlive it.
    auto controller = std::make_unique<RichTextController>(ReaderAppearance::standard(),
        std::make_unique<AssetSchemeHandler>(web.path()), page);
    std::optional<bool> cancelled;
    startDetached(controller->waitUntilReady(), [&](Outcome<void> outcome) { cancelled = outcome.isCancelled(); });
    // The waiter must not stay suspended for good: it ends as cancelled, not with success. The
    // loop is run after the reset because the outcome may arrive only there.
    controller.reset();
    MainLoop::runUntil([&] { return cancelled.has_value(); });
    EXPECT_EQ(cancelled, true);
}

}
}

namespace ostrel {
namespace {

// Puts the editor tests on the same controller and scripted page as the tests above, and adds a
// view of the appearance sends alone.
class RichTextEditorTest : public RichTextControllerTest {
protected:
    // Gives the theme of each appearance call in the order sent. Its length is the number of
    // sends, so it shows both how often the task ran and with which colour scheme.
    std::vector<std::string> themesSent() const
    {
        std::vector<std::string> themes;
        for (auto& call : page.calls)
            if (call.body == appearanceBody)
                themes.push_back(call.arguments["values"]["theme"]);
        return themes;
    }
};

TEST_F(RichTextEditorTest, TheAppearanceTaskFollowsTheColourSchemeAndRunsOncePerChange)
{
    ReaderAppearance appearance; // theme: system
    RichTextEditor editor(controller, appearance);
    editor.appear(/*dark=*/false);
    MainLoop::runPending();
    EXPECT_TRUE(page.calls.empty()); // not ready: kept for the ready handling
    becomeReady();
    EXPECT_EQ(themesSent(), (std::vector<std::string> { "light" }));

    page.calls.clear();
    // The first call changes the colour scheme from light to dark and causes a send; the second
    // brings the same values and causes none.
    editor.update(appearance, /*dark=*/true);
    editor.update(appearance, /*dark=*/true);
    MainLoop::runPending();
    EXPECT_EQ(themesSent(), (std::vector<std::string> { "dark" }));

    page.calls.clear();
    appearance.fontSize = 18;
    // The scheme stays dark here, so the new font size alone causes the send, and repeating it
    // adds nothing.
    editor.update(appearance, true);
    editor.update(appearance, true);
    MainLoop::runPending();
    ASSERT_EQ(themesSent().size(), 1u);
    EXPECT_EQ(page.calls.back().arguments["values"]["fontSize"], 18.0);

    // A fixed light theme still re-runs on a scheme switch, and keeps sending "light".
    page.calls.clear();
    appearance.theme = ReaderAppearance::Theme::light;
    // Each call differs from the one before it: first the theme, then the scheme to light, then
    // back to dark. That makes three sends, though all are queued before the loop runs, so changes
    // are not merged even when the last one returns to the earlier scheme.
    editor.update(appearance, true);
    editor.update(appearance, false);
    editor.update(appearance, true);
    MainLoop::runPending();
    EXPECT_EQ(themesSent(), (std::vector<std::string> { "light", "light", "light" }));

    // Off screen nothing runs; coming back runs once with the current values.
    page.calls.clear();
    editor.disappear();
    editor.update(appearance, false);
    MainLoop::runPending();
    EXPECT_TRUE(page.calls.empty());
    // The scheme was already changed to light while off screen, and returning does not make up for
    // that update with a send of its own: there is one send, not two.
    editor.appear(false);
    MainLoop::runPending();
    EXPECT_EQ(themesSent(), (std::vector<std::string> { "light" }));
}

}
}
