#include <RenderKit/ReaderController.h>
#include <RenderKit/ReaderView.h>

#include "../src/CallbackAwaitPrivate.h"
#include "RenderTestSupport.h"

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace ostrel {
namespace {

using nlohmann::json;
using testing::appearanceBody;
using testing::runTask;

// A page that answers each call from a table of answers by function body: at once, or, while
// `holding`, only when the test releases the calls it holds.
class ScriptedPage : public ReaderPageHost {
public:
    struct Call {
        std::string body;
        json arguments;
    };
    Task<json> runInPage(std::string body, json arguments) override
    {
        calls.push_back({ body, arguments });
        const Call call = calls.back();
        if (holding) {
            auto released = render::awaitCallback<bool>([this](auto release) { held.push_back(std::move(release)); });
            co_await released;
        }
        if (failing)
            throw std::runtime_error("page gone");
        if (answering) {
            if (auto answer = answering(call))
                co_return *answer;
        }
        auto answer = answers.find(body);
        co_return answer == answers.end() ? json() : answer->second;
    }
    void loadReaderPage() override { ++loads; }
    void loadReaderPageInNewProcess() override
    {
        ++loads;
        ++newProcesses;
    }
    void stopLoading() override { ++stops; }

    // Answers every held call, in the order they were made.
    void releaseHeld()
    {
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
    // Answers a call before the table does, when it has an answer for it.
    std::function<std::optional<json>(const Call&)> answering;
    int loads = 0;
    int newProcesses = 0;
    int stops = 0;
    bool failing = false;
    bool holding = false;
    std::vector<std::function<void(bool)>> held;
};

const std::string updateBody = ReaderController::updateBody;
const std::string scrollBody = "return await OstrelReader.scrollToAnchor(line, offset)";

class ReaderControllerTest : public ::testing::Test {
protected:
    ReaderControllerTest()
    {
        controller.onEvent = [this](const ReaderEvent& event) { events.push_back(event); };
        page.answers[updateBody] = json::parse(R"({"headings":[{"level":1,"text":"Title","id":"title","line":0}]})");
    }
    void becomeReady()
    {
        controller.handle(R"({"type":"ready"})");
        MainLoop::runUntil([&] { return controller.isReady(); });
    }
    // The inputs of the page's update calls, in order.
    std::vector<json> updates() const
    {
        std::vector<json> inputs;
        for (const auto& call : page.calls) {
            if (call.body == updateBody)
                inputs.push_back(call.arguments["input"]);
        }
        return inputs;
    }
    testing::TemporaryFolder web;
    VirtualClock clock;
    ScriptedPage page;
    ReaderController controller { ReaderAppearance::standard(), std::make_unique<AssetSchemeHandler>(web.path()), page, clock };
    std::vector<ReaderEvent> events;
};

TEST_F(ReaderControllerTest, ADocumentGivenBeforeReadyIsRenderedByTheReadyHandlingWithItsAnchor)
{
    EXPECT_EQ(page.loads, 1);
    runTask(controller.show({ "# Title\n", "doc", std::nullopt }, ReaderAnchor { 5, 0.25 }));
    EXPECT_TRUE(page.calls.empty());

    int resumed = 0;
    std::vector<std::string> order;
    controller.onEvent = [&](const ReaderEvent& event) {
        if (std::holds_alternative<ReaderEvent::Ready>(event.value))
            order.push_back("ready");
    };
    startDetached(controller.waitUntilReady(), [&](Outcome<void>) { ++resumed; order.push_back("waiter"); });
    startDetached(controller.waitUntilReady(), [&](Outcome<void>) { ++resumed; order.push_back("waiter"); });
    becomeReady();
    MainLoop::runPending();

    EXPECT_EQ(page.bodies(), (std::vector<std::string> { appearanceBody, updateBody, scrollBody }));
    EXPECT_EQ(page.calls[1].arguments["input"]["sequence"], 1);
    EXPECT_EQ(page.calls[2].arguments, (json { { "line", 5 }, { "offset", 0.25 } }));
    EXPECT_EQ(controller.lastAnchor(), (ReaderAnchor { 5, 0.25 }));
    ASSERT_EQ(controller.headings().size(), 1u);
    EXPECT_EQ(resumed, 2);
    EXPECT_EQ(order, (std::vector<std::string> { "waiter", "waiter", "ready" }));
}

// A long outline crosses from the page only when it changed: the controller says which outline it
// holds (by the render it came with), keeps it when the page answers that it is the same, and
// trusts no such answer while it holds none.
TEST_F(ReaderControllerTest, AnUpdateWhoseOutlineThePageKeptLeavesTheHeadingsRead)
{
    becomeReady();
    const json outlineText
        = json::array({ json { { "level", 1 }, { "text", "Title" }, { "id", "title" }, { "line", 0 } } }).dump();
    const json kept = json { { "headings", nullptr }, { "outlineKept", true } };
    const std::vector<RenderedHeading> title { { 1, "Title", "title", 0 } };
    struct Step {
        const char* name;
        json answer;
        int knownOutline;
        std::vector<RenderedHeading> headings;
        // Whether the owner is told the very list told before, neither read nor copied again.
        bool sameList;
    };
    const std::vector<Step> steps {
        { "the first outline, read whole", json { { "headings", outlineText } }, 0, title, false },
        { "the same outline, kept", kept, 1, title, true },
        { "kept again", kept, 1, title, true },
        { "a page call that failed", json(), 1, {}, false },
        { "kept, while the controller holds none", kept, 0, {}, false },
        { "read whole again", json { { "headings", outlineText } }, 0, title, false },
    };
    std::shared_ptr<const std::vector<RenderedHeading>> toldBefore;
    std::string markdown = "# Title\n";
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        page.answers[updateBody] = step.answer;
        page.calls.clear();
        events.clear();
        markdown += "more\n";
        runTask(controller.present({ markdown, "doc", std::nullopt }));
        auto update = std::find_if(page.calls.begin(), page.calls.end(), [](auto& call) { return call.body == updateBody; });
        ASSERT_NE(update, page.calls.end());
        EXPECT_EQ(update->arguments["knownOutline"], step.knownOutline);
        EXPECT_EQ(controller.headings(), step.headings);
        ASSERT_FALSE(events.empty());
        const auto* outline = std::get_if<ReaderEvent::Outline>(&events.back().value);
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(outline->headings(), step.headings);
        ASSERT_NE(outline->shared, nullptr);
        EXPECT_EQ(outline->shared == toldBefore, step.sameList);
        toldBefore = outline->shared;
    }
}

TEST_F(ReaderControllerTest, PresentingTheSameVersionMakesNoCallAndAnUpdateKeepsThePosition)
{
    becomeReady();
    ReaderDocument first { "# Title\n\none\n\ntwo\n", "doc", std::nullopt };
    EXPECT_EQ(runTask(controller.present(first)), std::nullopt);
    controller.handle(R"({"type":"rendered","sequence":1})");
    page.calls.clear();
    events.clear();
    EXPECT_EQ(runTask(controller.present(first)), std::nullopt);
    EXPECT_TRUE(page.calls.empty());
    // Its owner hears the outline again all the same.
    ASSERT_EQ(events.size(), 1u);
    const auto* outline = std::get_if<ReaderEvent::Outline>(&events[0].value);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->headings(), controller.headings());

    page.answers["return OstrelReader.topAnchor()"] = json { { "line", 4 }, { "offset", 0.5 } };
    ReaderDocument second { "# Title\n\nadded\n\none\n\ntwo\n", "doc", std::nullopt };
    auto result = runTask(controller.present(second));
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->anchor.has_value());
    EXPECT_EQ(result->anchor->line, 6);
    EXPECT_EQ(page.calls.back().body, scrollBody);
    EXPECT_EQ(page.calls.back().arguments["line"], 6);
    EXPECT_EQ(controller.sequence(), 2);

    ReaderDocument anonymous { first.markdown, std::nullopt, std::nullopt };
    page.calls.clear();
    EXPECT_EQ(runTask(controller.present(anonymous)), std::nullopt);
    EXPECT_EQ(page.bodies(), (std::vector<std::string> { updateBody, "window.scrollTo(0, 0)" }));
}

// Change marks name lines of the text they were made for: another document shown takes them off
// the page before it is drawn; a new version of the same document leaves them to its owner.
TEST_F(ReaderControllerTest, MarksOfOneDocumentAreTakenOffBeforeAnotherIsShown)
{
    const std::string clearBody = "OstrelReader.clearChanged()";
    becomeReady();
    ReaderDocument heron { "# Heron\n\nTwo eggs.\n", "heron", std::nullopt };
    runTask(controller.present(heron));
    controller.handle(R"({"type":"rendered","sequence":1})");
    ReaderDocument changed { "# Heron\n\nThree eggs.\n", "heron", std::nullopt };
    ASSERT_TRUE(runTask(controller.present(changed)).has_value());
    runTask(controller.markChanges({ { 2, 3 } }));

    struct Step {
        const char* what;
        ReaderDocument document;
        std::vector<std::string> bodies;
    };
    const std::vector<Step> steps {
        { "another document after marks", { "# Wren\n\nSmall.\n", "wren", std::nullopt }, { clearBody, updateBody, "window.scrollTo(0, 0)" } },
        { "another one with no marks left", { "# Heron\n\nThree eggs.\n", "heron", std::nullopt }, { updateBody, "window.scrollTo(0, 0)" } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        page.calls.clear();
        EXPECT_EQ(runTask(controller.present(step.document)), std::nullopt);
        EXPECT_EQ(page.bodies(), step.bodies);
    }

    // A version of the shown document keeps the marks until its owner marks it anew.
    runTask(controller.markChanges({ { 2, 3 } }));
    page.calls.clear();
    ReaderDocument fourEggs { "# Heron\n\nFour eggs.\n", "heron", std::nullopt };
    ASSERT_TRUE(runTask(controller.present(fourEggs)).has_value());
    for (const auto& body : page.bodies())
        EXPECT_NE(body, clearBody);
    // Marks taken off by their owner are not taken off again.
    runTask(controller.clearChanges());
    page.calls.clear();
    runTask(controller.present(ReaderDocument { "# Wren\n", "wren", std::nullopt }));
    EXPECT_EQ(page.bodies(), (std::vector<std::string> { updateBody, "window.scrollTo(0, 0)" }));
}

// A page that drew a very long document holds its memory whatever it shows next: the next other
// document is drawn by a page in a new process, a version of the long one in the same page.
TEST_F(ReaderControllerTest, AfterAVeryLongDocumentAnotherIsDrawnInANewProcess)
{
    becomeReady();
    const std::string heavy(ReaderController::heavyDocument, 'x');
    runTask(controller.present({ heavy, "long", std::nullopt }));
    runTask(controller.present({ heavy + "y", "long", std::nullopt }));
    EXPECT_EQ(page.newProcesses, 0) << "a version of the long document";
    EXPECT_EQ(controller.sequence(), 2);

    page.calls.clear();
    runTask(controller.present({ "# Small\n", "small", std::nullopt }));
    EXPECT_EQ(page.newProcesses, 1);
    EXPECT_FALSE(controller.isReady());
    EXPECT_TRUE(page.calls.empty()) << "nothing is drawn in the page that goes";
    becomeReady();
    ASSERT_EQ(page.bodies(), (std::vector<std::string> { appearanceBody, updateBody }));
    EXPECT_EQ(page.calls[1].arguments["input"]["markdown"], "# Small\n");

    // The new process has drawn nothing long: the next document goes to the same page.
    runTask(controller.present({ "# Other\n", "other", std::nullopt }));
    EXPECT_EQ(page.newProcesses, 1);
    EXPECT_TRUE(controller.isReady());
}

// The outline of a document of many thousand headings comes as one long text, read on a
// worker; it reaches the owner as a short one does.
TEST_F(ReaderControllerTest, ALongOutlineIsReadAndTold)
{
    json headings = json::array();
    for (int line = 0; line < 6000; ++line)
        headings.push_back(RenderedHeading { 2, "Section " + std::to_string(line), "section-" + std::to_string(line), line }.scriptValue());
    const std::string text = headings.dump();
    ASSERT_GE(text.size(), 256u * 1024u);
    page.answers[updateBody] = json { { "headings", text } };
    becomeReady();
    events.clear();
    runTask(controller.present({ "# Long\n", "doc", std::nullopt }));
    ASSERT_EQ(controller.headings().size(), 6000u);
    EXPECT_EQ(controller.headings().back().text, "Section 5999");
    ASSERT_FALSE(events.empty());
    const auto* outline = std::get_if<ReaderEvent::Outline>(&events.back().value);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->headings().size(), 6000u);
}

// With the page holding its calls: answers them until the one with `body` is waiting.
bool holdUntil(ScriptedPage& page, const std::string& body)
{
    return MainLoop::runUntil([&] {
        if (!page.held.empty() && page.calls.back().body != body)
            page.releaseHeld();
        return !page.held.empty() && page.calls.back().body == body;
    });
}

const std::string topAnchorBody = "return OstrelReader.topAnchor()";

// The text an update input gives the page: its body, or an edit of the text it gave before
// (these texts are ASCII: the page's units are bytes).
std::string givenText(const json& input, const std::string& before)
{
    if (!input.contains("edit"))
        return input["markdown"].get<std::string>();
    const auto& edit = input["edit"];
    const auto keep = edit["keep"].get<std::size_t>();
    const auto keepEnd = edit["keepEnd"].get<std::size_t>();
    return before.substr(0, keep) + edit["text"].get<std::string>() + before.substr(before.size() - keepEnd);
}

TEST_F(ReaderControllerTest, APresentationCompletesWhenItsCallerIsCancelled)
{
    page.answers[topAnchorBody] = json { { "line", 2 }, { "offset", 0 } };
    becomeReady();
    std::string markdown = "# Title\n\none\n\ntwo\n";
    runTask(controller.present({ markdown, "doc", std::nullopt }));

    for (const std::string& stopAt : { topAnchorBody, updateBody, scrollBody }) {
        SCOPED_TRACE(stopAt);
        const std::string before = markdown;
        markdown = "# Title\n\nadded\n\n" + markdown;
        page.calls.clear();
        events.clear();
        std::optional<Outcome<std::optional<LineDiffResult>>> outcome;
        page.holding = true;
        auto caller = startDetached(controller.present({ markdown, "doc", std::nullopt }),
            [&](auto result) { outcome.emplace(std::move(result)); });
        ASSERT_TRUE(holdUntil(page, stopAt));
        caller.request_stop();
        page.holding = false;
        page.releaseHeld();
        ASSERT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }));
        MainLoop::runPending();

        // The page was given the new version, its headings were read and the position restored.
        auto update = std::find_if(page.calls.rbegin(), page.calls.rend(), [](auto& call) { return call.body == updateBody; });
        ASSERT_NE(update, page.calls.rend());
        EXPECT_EQ(givenText(update->arguments["input"], before), markdown);
        EXPECT_EQ(page.calls.back().body, scrollBody);
        ASSERT_FALSE(events.empty());
        EXPECT_TRUE(std::holds_alternative<ReaderEvent::Outline>(events.back().value));
        // So the controller rightly believes the page shows it.
        page.calls.clear();
        EXPECT_EQ(runTask(controller.present({ markdown, "doc", std::nullopt })), std::nullopt);
        EXPECT_TRUE(page.calls.empty());
    }
}

TEST_F(ReaderControllerTest, AnUpdateGivesThePageOnlyTheEditAndTheWholeTextWhenThePageHasAnother)
{
    becomeReady();
    const std::string first = "---\ntitle: T\n---\n# One\n\nTwo\n";
    runTask(controller.present({ first, "doc", std::nullopt }));
    ASSERT_EQ(updates().size(), 1u);
    const int shownAt = updates()[0]["sequence"];
    EXPECT_EQ(updates()[0]["markdown"], "# One\n\nTwo\n");

    // The page answered: the next version goes as what changed in the body.
    page.calls.clear();
    const std::string second = "---\ntitle: T\n---\n# One\n\nTwo more\n";
    runTask(controller.present({ second, "doc", std::nullopt }));
    ASSERT_EQ(updates().size(), 1u);
    EXPECT_EQ(updates()[0]["edit"], (json { { "base", shownAt }, { "keep", 10 }, { "keepEnd", 1 }, { "text", " more" } }));
    EXPECT_FALSE(updates()[0].contains("markdown"));
    EXPECT_EQ(updates()[0]["lineOffset"], 3);

    // A page that holds another text says so, and is given the whole.
    page.calls.clear();
    page.answers[updateBody] = json { { "needsText", true } };
    runTask(controller.present({ first, "doc", std::nullopt }));
    ASSERT_EQ(updates().size(), 2u);
    EXPECT_TRUE(updates()[0].contains("edit"));
    EXPECT_EQ(updates()[1]["markdown"], "# One\n\nTwo\n");

    // A page that failed to answer an edit is given the whole next time.
    page.answers[updateBody] = json::object();
    runTask(controller.present({ second, "doc", std::nullopt }));
    page.calls.clear();
    page.answers[updateBody] = json();
    runTask(controller.present({ first, "doc", std::nullopt }));
    ASSERT_EQ(updates().size(), 1u);
    EXPECT_TRUE(updates()[0].contains("edit"));
    page.calls.clear();
    page.answers[updateBody] = json::object();
    runTask(controller.present({ second, "doc", std::nullopt }));
    ASSERT_EQ(updates().size(), 1u);
    EXPECT_EQ(updates()[0]["markdown"], "# One\n\nTwo more\n");
}

// An owner may destroy its controller while work waits on the page (a window closed
// mid-render): the page's late answers must not reach the freed controller, and every waiter
// ends with Cancelled.
TEST_F(ReaderControllerTest, DestroyingTheControllerWhileWorkWaitsOnThePageEndsEveryWaiter)
{
    ScriptedPage slowPage;
    slowPage.answers = page.answers;
    slowPage.answers[topAnchorBody] = json { { "line", 1 }, { "offset", 0 } };
    auto make = [&] {
        auto made = std::make_unique<ReaderController>(ReaderAppearance::standard(), std::make_unique<AssetSchemeHandler>(web.path()),
            slowPage, clock);
        made->onEvent = [](const ReaderEvent&) { };
        made->handle(R"({"type":"ready"})");
        EXPECT_TRUE(MainLoop::runUntil([&] { return made->isReady(); }));
        runTask(made->present({ "# One\n", "doc", std::nullopt }));
        return made;
    };
    int finished = 0;
    int cancelled = 0;
    auto track = [&](auto outcome) {
        ++finished;
        cancelled += outcome.isCancelled();
    };

    // Waiting on page calls, in a queue and for readiness.
    auto doomed = make();
    slowPage.holding = true;
    startDetached(doomed->present({ "# One\n\nTwo\n", "doc", std::nullopt }), track);
    startDetached(doomed->present({ "# Other\n", "other", std::nullopt }), track);
    startDetached(doomed->markChanges({ { 1, 2 } }), track);
    startDetached(doomed->find("One"), track);
    startDetached(doomed->apply(ReaderAppearance::standard(), ReaderAppearance::Theme::dark), track);
    doomed->webContentProcessTerminated();
    startDetached(doomed->waitUntilReady(), track);
    ASSERT_EQ(finished, 0);
    doomed.reset();
    slowPage.holding = false;
    slowPage.releaseHeld();
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished == 6; }));
    EXPECT_EQ(cancelled, 6);

    // Waiting on the line comparison, off the main thread.
    doomed = make();
    startDetached(doomed->present({ "# One\n\nThree\n", "doc", std::nullopt }), track);
    doomed.reset();
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished == 7; }));
    EXPECT_EQ(cancelled, 7);
    MainLoop::runPending();
}

TEST_F(ReaderControllerTest, APageLoadThatNeverBecomesReadyIsGivenUpAfterSixtySeconds)
{
    clock.advance(std::chrono::seconds(59));
    EXPECT_EQ(page.stops, 0);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(page.stops, 1);

    // Each load has its own minute; a page that becomes ready in time is left alone.
    controller.webContentProcessTerminated();
    clock.advance(std::chrono::seconds(30));
    becomeReady();
    clock.advance(std::chrono::minutes(5));
    EXPECT_EQ(page.stops, 1);
    controller.setRemoteImagesAllowed(false);
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(page.stops, 2);
}

// A reader told its image policy as it appears (before the web view has asked for the page)
// needs no second load: the page it is about to be given carries the policy already. Once the
// page has been given out, a change loads it again.
TEST_F(ReaderControllerTest, AnImagePolicyGivenBeforeThePageIsAskedForNeedsNoSecondLoad)
{
    std::ofstream(web / "reader.html") << "<meta content=\"img-src ostrelmd-asset: https: data:\">";
    auto servedPage = [&] {
        auto answer = controller.assets().answerNow(AssetSchemeHandler::readerURL);
        return std::get<AssetResponse>(answer).body;
    };

    controller.setRemoteImagesAllowed(false);
    EXPECT_EQ(page.loads, 1);
    EXPECT_FALSE(controller.remoteImagesAllowed());
    EXPECT_EQ(servedPage(), "<meta content=\"img-src ostrelmd-asset: data:\">");

    // The page given out, not yet ready: it holds the old policy.
    controller.setRemoteImagesAllowed(true);
    EXPECT_EQ(page.loads, 2);
    // Not asked for again yet: the load under way takes the change as it is.
    controller.setRemoteImagesAllowed(false);
    EXPECT_EQ(page.loads, 2);
    servedPage();
    becomeReady();
    controller.setRemoteImagesAllowed(true);
    EXPECT_EQ(page.loads, 3);
}

// On a busy machine a page can miss its minute, or its process can be ended for memory: the
// page is loaded again, a little later each time, and the document waiting for it is shown. Only
// when the tries are spent is the owner told, and a retry starts them over.
TEST_F(ReaderControllerTest, APageThatComesToNothingIsLoadedAgainUntilItsTriesAreSpent)
{
    runTask(controller.show({ "# Title\n", "doc", std::nullopt }, ReaderAnchor { 4, 0 }));
    int resumed = 0;
    startDetached(controller.waitUntilReady(), [&](Outcome<void>) { ++resumed; });
    auto failures = [&] {
        return std::count(events.begin(), events.end(), ReaderEvent { ReaderEvent::PageFailed {} });
    };

    clock.advance(ReaderController::pageLoadTimeout);
    EXPECT_EQ(page.stops, 1);
    EXPECT_EQ(page.loads, 2) << "the first failure is answered at once";
    controller.webContentProcessTerminated();
    EXPECT_EQ(page.loads, 2);
    clock.advance(ReaderController::reloadDelay(2) - std::chrono::milliseconds(1));
    EXPECT_EQ(page.loads, 2);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(page.loads, 3);
    EXPECT_FALSE(controller.pageFailed());
    EXPECT_EQ(failures(), 0);

    clock.advance(ReaderController::pageLoadTimeout);
    EXPECT_EQ(page.loads, ReaderController::pageLoadTries);
    EXPECT_TRUE(controller.pageFailed());
    EXPECT_EQ(failures(), 1);
    // Given up: nothing more is tried, whatever happens to the process.
    controller.webContentProcessTerminated();
    clock.advance(std::chrono::minutes(10));
    EXPECT_EQ(page.loads, ReaderController::pageLoadTries);
    EXPECT_EQ(resumed, 0);
    EXPECT_TRUE(page.calls.empty());

    controller.retryPage();
    EXPECT_EQ(page.loads, ReaderController::pageLoadTries + 1);
    EXPECT_FALSE(controller.pageFailed());
    becomeReady();
    EXPECT_EQ(page.bodies(), (std::vector<std::string> { appearanceBody, updateBody, scrollBody }));
    EXPECT_EQ(page.calls[2].arguments["line"], 4);
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(events.back(), ReaderEvent { ReaderEvent::Ready {} });

    // A page that became ready starts the count over: its crash is answered at once, and the
    // tries are all there again.
    int loads = page.loads;
    controller.webContentProcessTerminated();
    EXPECT_EQ(page.loads, loads + 1);
    clock.advance(ReaderController::pageLoadTimeout + ReaderController::reloadDelay(2));
    EXPECT_EQ(page.loads, loads + 2);
    EXPECT_EQ(failures(), 1);

    // A slow page given up on that says it is ready after all is taken.
    clock.advance(ReaderController::pageLoadTimeout);
    EXPECT_EQ(failures(), 2);
    becomeReady();
    EXPECT_FALSE(controller.pageFailed());
    clock.advance(std::chrono::minutes(10));
    EXPECT_EQ(page.loads, loads + 2);
}

// A page given up on while it loaded for one document says nothing of another: a person who
// picks another one sees it drawn in a page of a new process, where the document given up on,
// given again, waits for Try Again.
TEST_F(ReaderControllerTest, APageGivenUpOnLoadsAgainInANewProcessForAnotherDocumentOnly)
{
    const ReaderDocument heron { "# Heron\n", "heron", std::nullopt };
    struct Case {
        const char* what;
        ReaderDocument next;
        bool loadsAgain;
    };
    const Case cases[] = {
        { "the same document again", heron, false },
        { "another version of it", { "# Heron\n\nWaits.\n", "heron", std::nullopt }, false },
        { "another document", { "# Other\n", "other", std::nullopt }, true },
        { "a text with no identity", { "# Pasted\n", std::nullopt, std::nullopt }, true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        testing::TemporaryFolder web;
        VirtualClock clock;
        ScriptedPage page;
        ReaderController controller { ReaderAppearance::standard(), std::make_unique<AssetSchemeHandler>(web.path()), page, clock };
        runTask(controller.show(heron));
        for (int load = 0; load < ReaderController::pageLoadTries; ++load)
            clock.advance(ReaderController::pageLoadTimeout + ReaderController::reloadDelay(ReaderController::pageLoadTries));
        ASSERT_TRUE(controller.pageFailed());
        const int loads = page.loads;
        const int newProcesses = page.newProcesses;

        runTask(controller.present(test.next));
        EXPECT_EQ(controller.pageFailed(), !test.loadsAgain);
        EXPECT_EQ(page.loads, loads + (test.loadsAgain ? 1 : 0));
        EXPECT_EQ(page.newProcesses, newProcesses + (test.loadsAgain ? 1 : 0));
        if (!test.loadsAgain)
            continue;
        // The new page has all its tries again.
        clock.advance(ReaderController::pageLoadTimeout);
        EXPECT_FALSE(controller.pageFailed());
        EXPECT_EQ(page.loads, loads + 2);
    }
}

// A process that outgrew its memory limit drawing a document would do so again: the page is given
// up at once, with no load tried by itself, whatever the clock does, and a retry loads it again.
TEST_F(ReaderControllerTest, APageThatRanOutOfMemoryFailsAtOnceUntilRetried)
{
    becomeReady();
    runTask(controller.present({ "# Large\n", "large", std::nullopt }));
    events.clear();
    const int loads = page.loads;
    controller.webContentProcessOutOfMemory();
    EXPECT_TRUE(controller.pageFailed());
    EXPECT_FALSE(controller.isReady());
    EXPECT_EQ(controller.recoveries(), 1);
    EXPECT_EQ(events, (std::vector<ReaderEvent> { ReaderEvent { ReaderEvent::PageFailed {} } }));
    controller.webContentProcessTerminated();
    clock.advance(ReaderController::pageLoadTimeout + std::chrono::minutes(10));
    EXPECT_EQ(page.loads, loads);
    EXPECT_EQ(events.size(), 1u);

    page.calls.clear();
    controller.retryPage();
    EXPECT_EQ(page.loads, loads + 1);
    EXPECT_FALSE(controller.pageFailed());
    becomeReady();
    EXPECT_EQ(page.bodies(), (std::vector<std::string> { appearanceBody, updateBody })) << "the document is drawn again";
}

// After a process ran out of memory drawing a document, a person who picks another one sees it,
// drawn in a page of a new process; the document that took the memory, given again (another
// version too, as typing in it gives), fails at once with no page drawing it, until Try Again.
TEST(ReaderControllerOutOfMemory, AnotherDocumentIsDrawnInANewProcessAndTheSameOneFailsAtOnceUntilRetried)
{
    const ReaderDocument large { "# Large\n", "large", std::nullopt };
    const ReaderDocument shorter { "# Short\n", "short", std::nullopt };
    struct Case {
        const char* what;
        std::function<void(ReaderController&)> act;
        int loads;
        int newProcesses;
        bool failed;
        // How often the reader has said that the page failed, the running out included.
        int failuresTold;
        // What a page that says it is ready then draws; none: it draws nothing.
        std::optional<std::string> drawn;
        // Whether the large document, given after that, fails at once.
        bool largeFailsAfter;
    };
    const Case cases[] = {
        { "the same document again", [&](ReaderController& c) { runTask(c.present(large)); }, 0, 0, true, 1, std::nullopt, true },
        { "another version of it",
            [&](ReaderController& c) { runTask(c.present({ "# Large\n\nMore.\n", "large", std::nullopt })); }, 0, 0, true, 1,
            std::nullopt, true },
        { "another document", [&](ReaderController& c) { runTask(c.present(shorter)); }, 1, 1, false, 1, "# Short\n", true },
        { "another document, then the same before the page is ready",
            [&](ReaderController& c) {
                runTask(c.present(shorter));
                runTask(c.present(large));
            },
            1, 1, true, 2, std::nullopt, true },
        { "Try Again", [&](ReaderController& c) { c.retryPage(); }, 1, 0, false, 1, "# Large\n", false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        testing::TemporaryFolder web;
        VirtualClock clock;
        ScriptedPage page;
        ReaderController controller { ReaderAppearance::standard(), std::make_unique<AssetSchemeHandler>(web.path()), page, clock };
        page.answers[updateBody] = json::parse(R"({"headings":[]})");
        int failures = 0;
        controller.onEvent = [&](const ReaderEvent& event) { failures += event == ReaderEvent { ReaderEvent::PageFailed {} }; };
        auto ready = [&] {
            controller.handle(R"({"type":"ready"})");
            MainLoop::runPending();
        };
        auto drawn = [&] {
            std::vector<std::string> texts;
            for (auto& call : page.calls) {
                if (call.body == updateBody)
                    texts.push_back(call.arguments["input"]["markdown"].get<std::string>());
            }
            return texts;
        };
        ready();
        runTask(controller.present(large));
        controller.webContentProcessOutOfMemory();
        ASSERT_EQ(failures, 1);
        const int loads = page.loads;
        const int newProcesses = page.newProcesses;
        page.calls.clear();

        test.act(controller);
        EXPECT_EQ(page.loads, loads + test.loads);
        EXPECT_EQ(page.newProcesses, newProcesses + test.newProcesses);
        EXPECT_EQ(controller.pageFailed(), test.failed);
        EXPECT_EQ(failures, test.failuresTold);
        ready();
        EXPECT_EQ(drawn(), test.drawn ? std::vector<std::string> { *test.drawn } : std::vector<std::string> {});
        EXPECT_EQ(controller.isReady(), test.drawn.has_value());
        // Nothing is loaded by itself, whatever the clock does.
        clock.advance(ReaderController::pageLoadTimeout + std::chrono::minutes(10));
        EXPECT_EQ(page.loads, loads + test.loads);

        page.calls.clear();
        const int failuresBefore = failures;
        runTask(controller.present(large));
        EXPECT_EQ(controller.pageFailed(), test.largeFailsAfter);
        EXPECT_EQ(page.loads, loads + test.loads) << "no page is loaded for it";
        EXPECT_EQ(failures, failuresBefore + (test.largeFailsAfter && !test.failed ? 1 : 0));
        if (test.largeFailsAfter) {
            ready();
            EXPECT_TRUE(drawn().empty()) << "a page that says it is ready draws nothing";
        }
    }
}

TEST_F(ReaderControllerTest, PresentationsFinishInCallOrder)
{
    becomeReady();
    std::vector<int> finished;
    startDetached(controller.present({ "a", "one", std::nullopt }), [&](auto) { finished.push_back(1); });
    startDetached(controller.present({ "b", "two", std::nullopt }), [&](auto) { finished.push_back(2); });
    MainLoop::runUntil([&] { return finished.size() == 2; });
    EXPECT_EQ(finished, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(page.calls.back().body, "window.scrollTo(0, 0)");
}

// A person goes from a long document to another and back while the first is still drawn: the
// page is given only the newest, and the ones passed over end with none as soon as a newer one
// comes, before the one being drawn (no copy of them waits).
TEST_F(ReaderControllerTest, PresentationsPassedOverWhileOneIsDrawnAreNotDrawn)
{
    becomeReady();
    std::vector<int> finished;
    page.holding = true;
    startDetached(controller.present({ "# One\n", "one", std::nullopt }), [&](auto) { finished.push_back(1); });
    ASSERT_TRUE(holdUntil(page, updateBody));
    std::optional<Outcome<std::optional<LineDiffResult>>> passed;
    startDetached(controller.present({ "# Two\n", "two", std::nullopt }, ReaderAnchor { 4, 0 }), [&](auto outcome) {
        finished.push_back(2);
        passed.emplace(std::move(outcome));
    });
    startDetached(controller.present({ "# Two, again\n", "two", std::nullopt }), [&](auto) { finished.push_back(3); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished, (std::vector<int> { 2 })) << "passed over while the first is still drawn";
    page.holding = false;
    page.releaseHeld();
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished.size() == 3; }));
    EXPECT_EQ(finished, (std::vector<int> { 2, 1, 3 }));
    ASSERT_TRUE(passed && passed->hasValue());
    EXPECT_EQ(std::move(*passed).value(), std::nullopt);
    std::vector<std::string> drawn;
    for (const auto& call : page.calls)
        if (call.body == updateBody)
            drawn.push_back(call.arguments["input"]["markdown"]);
    EXPECT_EQ(drawn, (std::vector<std::string> { "# One\n", "# Two, again\n" }));
    // The anchor of the document passed over is restored when its newer version is shown.
    EXPECT_EQ(page.calls.back().body, scrollBody);
    EXPECT_EQ(page.calls.back().arguments["line"], 4);
}

const std::string cutShortBody = "return OstrelReader.cutShort(sequence)";

// A long document still being drawn when a person turns to another, or when a newer version of
// it comes, is cut short, not waited for: the page is told which render to end, the one cut
// short tells no outline and gives none, and a document the page holds only part of is drawn
// anew when given again. The same text given again waits for the drawing under way instead.
TEST_F(ReaderControllerTest, ADocumentStillDrawnIsCutShortByANewerOne)
{
    const ReaderDocument first { "# Long\n\ntext\n", "long", std::nullopt };
    struct Case {
        const char* name;
        ReaderDocument next;
        std::optional<ReaderAnchor> firstAnchor;
        bool cuts;
        // The markdown of every update call made, in order.
        std::vector<std::string> drawn;
        // The line scrolled to last.
        std::optional<int> scrolledTo;
    } cases[] = {
        { "another document, then the first again before that one is drawn", { "# Other\n", "other", std::nullopt },
            std::nullopt, true, { first.markdown, first.markdown }, std::nullopt },
        { "a newer version, which takes the position", { "# Long\n\nmore text\n", "long", std::nullopt },
            ReaderAnchor { 7, 0 }, true, { first.markdown, "# Long\n\nmore text\n" }, 7 },
        { "the same text again", first, std::nullopt, false, { first.markdown }, std::nullopt },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPage page;
        ReaderController controller { ReaderAppearance::standard(), std::make_unique<AssetSchemeHandler>(web.path()), page, clock };
        std::vector<std::vector<RenderedHeading>> outlines;
        controller.onEvent = [&](const ReaderEvent& event) {
            if (auto* outline = std::get_if<ReaderEvent::Outline>(&event.value))
                outlines.push_back(outline->headings());
        };
        controller.handle(R"({"type":"ready"})");
        ASSERT_TRUE(MainLoop::runUntil([&] { return controller.isReady(); }));
        // The first update is cut short when the page has been told to, as a long render is;
        // every other one is drawn.
        auto cutSequence = [&]() -> std::optional<int> {
            for (const auto& call : page.calls)
                if (call.body == cutShortBody)
                    return call.arguments["sequence"].get<int>();
            return std::nullopt;
        };
        page.answering = [&](const ScriptedPage::Call& call) -> std::optional<json> {
            if (call.body == cutShortBody)
                return json(true);
            if (call.body == updateBody && call.arguments["input"]["sequence"] == 1 && cutSequence() == 1)
                return json { { "cutShort", true } };
            if (call.body == updateBody)
                return json::parse(R"({"headings":[{"level":1,"text":"Drawn","id":"drawn","line":0}]})");
            return std::nullopt;
        };
        page.holding = true;
        std::vector<std::pair<int, std::optional<LineDiffResult>>> finished;
        auto record = [&](int which) {
            return [&finished, which](Outcome<std::optional<LineDiffResult>> outcome) {
                finished.emplace_back(which, outcome.hasValue() ? std::move(outcome).value() : std::nullopt);
            };
        };
        startDetached(controller.present(first, c.firstAnchor), record(1));
        ASSERT_TRUE(holdUntil(page, updateBody));
        startDetached(controller.present(c.next), record(2));
        if (std::string(c.name).starts_with("another"))
            startDetached(controller.present(first), record(3));
        MainLoop::runPending();
        EXPECT_EQ(page.calls.back().body == cutShortBody, c.cuts) << page.calls.back().body;
        page.holding = false;
        page.releaseHeld();
        const std::size_t presentations = std::string(c.name).starts_with("another") ? 3 : 2;
        ASSERT_TRUE(MainLoop::runUntil([&] { return finished.size() == presentations; }));
        MainLoop::runPending();

        EXPECT_EQ(cutSequence(), c.cuts ? std::optional(1) : std::nullopt);
        std::vector<std::string> drawn;
        std::optional<int> scrolledTo;
        for (const auto& call : page.calls) {
            if (call.body == updateBody)
                drawn.push_back(call.arguments["input"]["markdown"]);
            if (call.body == scrollBody)
                scrolledTo = call.arguments["line"].get<int>();
        }
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(scrolledTo, c.scrolledTo);
        for (auto& [which, result] : finished)
            EXPECT_EQ(result, std::nullopt) << "presentation " << which;
        // Only what was drawn whole tells an outline: one for each document drawn, and the
        // same text again tells its outline once more.
        ASSERT_EQ(outlines.size(), c.cuts ? 1u : 2u);
        EXPECT_EQ(outlines.front().size(), 1u);
        EXPECT_EQ(controller.headings().size(), 1u);
    }
}

// A long body crosses in slices, one page call each, and the update names how many there were;
// another document given while they go stops them, and the long one is drawn anew when given again.
TEST_F(ReaderControllerTest, ALongDocumentGoesInSlicesWhichANewerDocumentStops)
{
    const std::string sliceBody = ReaderPageProtocol::sliceBody;
    const std::string body(2 * ReaderPageProtocol::textSlice + 10, 'x');
    const ReaderDocument longDocument { "---\ntitle: T\n---\n" + body, "long", std::nullopt };
    becomeReady();
    auto sent = [&] {
        std::vector<std::pair<int, std::string>> slices;
        for (const auto& call : page.calls) {
            if (call.body == sliceBody)
                slices.emplace_back(call.arguments["sequence"].get<int>(), call.arguments["text"].get<std::string>());
        }
        return slices;
    };

    page.holding = true;
    bool longEnded = false;
    startDetached(controller.present(longDocument), [&](auto) { longEnded = true; });
    ASSERT_TRUE(holdUntil(page, sliceBody));
    startDetached(controller.present({ "# Other\n", "other", std::nullopt }));
    page.holding = false;
    page.releaseHeld();
    ASSERT_TRUE(MainLoop::runUntil([&] { return longEnded && updates().size() == 1; }));
    MainLoop::runPending();
    EXPECT_EQ(sent().size(), 1u) << "no slice after the other document came";
    ASSERT_EQ(updates().size(), 1u);
    EXPECT_EQ(updates()[0]["markdown"], "# Other\n");

    page.calls.clear();
    runTask(controller.present(longDocument));
    auto slices = sent();
    ASSERT_EQ(slices.size(), 3u);
    std::string joined;
    for (auto& [sequence, text] : slices) {
        EXPECT_EQ(sequence, controller.sequence());
        EXPECT_LE(text.size(), ReaderPageProtocol::textSlice);
        joined += text;
    }
    EXPECT_EQ(joined, body);
    ASSERT_EQ(updates().size(), 1u);
    EXPECT_FALSE(updates()[0].contains("markdown"));
    EXPECT_EQ(updates()[0]["markdownSlices"], 3);
    EXPECT_EQ(updates()[0]["lineOffset"], 3);
    EXPECT_EQ(page.bodies().front(), sliceBody) << "the slices go before the update";
    ASSERT_EQ(controller.headings().size(), 1u);
}

TEST_F(ReaderControllerTest, ImageGenerationFollowsTheDocumentFolder)
{
    becomeReady();
    runTask(controller.show({ "a", "1", std::filesystem::path("/docs/a.md") }));
    int generation = controller.imageGeneration();
    runTask(controller.show({ "b", "2", std::filesystem::path("/docs/b.md") }));
    EXPECT_EQ(controller.imageGeneration(), generation);
    EXPECT_EQ(controller.assets().documentURL, std::filesystem::path("/docs/b.md"));
    runTask(controller.show({ "c", "3", std::nullopt }));
    EXPECT_EQ(controller.imageGeneration(), generation + 1);
    EXPECT_FALSE(controller.assets().documentURL.has_value());
}

TEST_F(ReaderControllerTest, MessagesUpdateStateAndSettledDiagramsScrollOnceMore)
{
    becomeReady();
    runTask(controller.show({ "# Title\n", "doc", std::nullopt }, ReaderAnchor { 2, 0 }));
    int sequence = controller.sequence();
    controller.handle(R"({"type":"rendered","sequence":)" + std::to_string(sequence) + "}");
    EXPECT_EQ(controller.lastRenderedSequence(), sequence);
    controller.handle(R"({"type":"rendered"})");
    EXPECT_EQ(controller.lastRenderedSequence(), sequence);

    page.calls.clear();
    controller.handle(R"({"type":"diagramsSettled","sequence":)" + std::to_string(sequence - 1) + R"(,"count":2})");
    controller.handle(R"({"type":"diagramsSettled","sequence":)" + std::to_string(sequence) + R"(,"count":2})");
    controller.handle(R"({"type":"diagramsSettled","sequence":)" + std::to_string(sequence) + R"(,"count":2})");
    MainLoop::runPending();
    EXPECT_EQ(page.bodies(), std::vector<std::string> { scrollBody });
    EXPECT_EQ(controller.diagramSettledCount(), 3);

    controller.handle(R"({"type":"anchor","line":4,"offset":-0.5})");
    EXPECT_EQ(controller.lastAnchor(), (ReaderAnchor { 4, 0 }));
    controller.handle(R"({"type":"anchor","line":-1,"offset":0.2})");
    EXPECT_EQ(controller.lastAnchor(), (ReaderAnchor { 4, 0 }));
    EXPECT_EQ(std::get<ReaderEvent::Anchor>(events.back().value), (ReaderEvent::Anchor { { 4, 0 }, "doc" }));
}

// A person leaves a long document for a note and comes back, quickly: what the page reports
// while it draws the next document or takes it to its place is the top of a page being drawn, or
// the document before, and never a place of the document given. Recorded, it sent the long one to
// its top the next time. Once the page stands at the document's place, the place is told with it.
TEST_F(ReaderControllerTest, APlaceIsToldOnlyOnceThePageStandsAtTheDocumentsOwnPlace)
{
    const std::string topBody = "window.scrollTo(0, 0)";
    becomeReady();
    runTask(controller.show({ "# Long\n", "long", std::nullopt }, ReaderAnchor { 6, 0 }));
    // The place the page reports now, as told: none when it is not told.
    auto report = [&](int line) -> std::optional<ReaderEvent::Anchor> {
        events.clear();
        controller.handle(R"({"type":"anchor","line":)" + std::to_string(line) + R"(,"offset":0})");
        for (const auto& event : events) {
            if (const auto* anchor = std::get_if<ReaderEvent::Anchor>(&event.value))
                return *anchor;
        }
        return std::nullopt;
    };
    EXPECT_EQ(report(6), (ReaderEvent::Anchor { { 6, 0 }, "long" }));

    struct Case {
        const char* what;
        ReaderDocument next;
        std::optional<ReaderAnchor> place;
        // The page calls at which the page reports a place that is not told.
        std::vector<std::string> heldAt;
    };
    const Case cases[] = {
        { "the note, drawn and taken to its top", { "# Note\n", "note", std::nullopt }, std::nullopt, { updateBody, topBody } },
        { "the long one again, drawn and taken to its place", { "# Long\n", "long", std::nullopt }, ReaderAnchor { 6, 0 },
            { updateBody, scrollBody } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Outcome<void>> shown;
        page.holding = true;
        startDetached(controller.show(c.next, c.place), [&](Outcome<void> outcome) { shown.emplace(std::move(outcome)); });
        for (const auto& body : c.heldAt) {
            SCOPED_TRACE(body);
            ASSERT_TRUE(holdUntil(page, body));
            EXPECT_EQ(report(0), std::nullopt);
            EXPECT_EQ(controller.lastAnchor(), (ReaderAnchor { 6, 0 }));
        }
        page.holding = false;
        page.releaseHeld();
        ASSERT_TRUE(MainLoop::runUntil([&] { return shown.has_value(); }));
        EXPECT_EQ(report(c.place ? c.place->line : 0), (ReaderEvent::Anchor { { c.place ? c.place->line : 0, 0 }, c.next.identity }));
        report(6);
    }

    // Left for another document while it was taken to its place: nothing is told of it until
    // the newest is placed.
    page.holding = true;
    std::vector<int> finished;
    startDetached(controller.present({ "# Note\n", "note", std::nullopt }), [&](auto) { finished.push_back(1); });
    ASSERT_TRUE(holdUntil(page, updateBody));
    startDetached(controller.present({ "# Long\n", "long", std::nullopt }, ReaderAnchor { 6, 0 }), [&](auto) { finished.push_back(2); });
    page.releaseHeld();
    ASSERT_TRUE(holdUntil(page, updateBody));
    EXPECT_EQ(report(0), std::nullopt) << "the note was drawn but never placed";
    ASSERT_TRUE(holdUntil(page, scrollBody));
    EXPECT_EQ(report(0), std::nullopt);
    page.holding = false;
    page.releaseHeld();
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(report(6), (ReaderEvent::Anchor { { 6, 0 }, "long" }));

    // A page loaded again after its process ended is not at the place until its ready handling
    // has taken it there.
    controller.webContentProcessTerminated();
    EXPECT_EQ(report(0), std::nullopt);
    std::vector<std::optional<ReaderEvent::Anchor>> toldWhilePlaced;
    page.answering = [&](const ScriptedPage::Call& call) -> std::optional<json> {
        if (call.body == scrollBody)
            toldWhilePlaced.push_back(report(0));
        return std::nullopt;
    };
    becomeReady();
    EXPECT_EQ(toldWhilePlaced, (std::vector<std::optional<ReaderEvent::Anchor>> { std::nullopt }));
    EXPECT_EQ(report(6), (ReaderEvent::Anchor { { 6, 0 }, "long" }));
}

TEST_F(ReaderControllerTest, NavigationStaysOnTheReaderPageAndCrashesReloadIt)
{
    std::vector<std::string> reported;
    controller.onNavigationRequest = [&](const std::string& url) { reported.push_back(url); };
    EXPECT_FALSE(controller.decideNavigation(std::string(AssetSchemeHandler::readerURL), false));
    EXPECT_TRUE(controller.decideNavigation(std::string(AssetSchemeHandler::readerURL), true));
    EXPECT_FALSE(controller.decideNavigation(std::string(AssetSchemeHandler::readerURL), true));
    EXPECT_FALSE(controller.decideNavigation(std::string("https://example.com/"), true));
    EXPECT_FALSE(controller.decideNavigation(std::nullopt, true));
    // An empty frame's document is refused as no link followed.
    EXPECT_FALSE(controller.decideNavigation(std::string("about:blank"), false));
    EXPECT_FALSE(controller.decideNavigation(std::string("about:blank"), true));
    controller.refuseNewWindow(std::string("https://example.com/new"));
    EXPECT_EQ(reported.size(), 4u);
    EXPECT_EQ(reported.back(), "https://example.com/new");
    EXPECT_EQ(controller.cancelledNavigations(), reported);

    becomeReady();
    runTask(controller.show({ "# Title\n", "doc", std::nullopt }));
    controller.handle(R"({"type":"anchor","line":9,"offset":0.1})");
    runTask(controller.scroll({ 3, 0 }));
    controller.webContentProcessTerminated();
    EXPECT_EQ(page.loads, 2) << "a crash is answered at once";
    controller.webContentProcessTerminated();
    EXPECT_EQ(page.loads, 2) << "a second one in a row after a while";
    clock.advance(ReaderController::reloadDelay(2));
    EXPECT_EQ(controller.recoveries(), 2);
    EXPECT_EQ(page.loads, 3);
    EXPECT_FALSE(controller.isReady());
    EXPECT_TRUE(controller.decideNavigation(std::string(AssetSchemeHandler::readerURL), true));
    EXPECT_TRUE(controller.decideNavigation(std::string(AssetSchemeHandler::readerURL), true));

    runTask(controller.show({ "# Title\n", "doc", std::nullopt }));
    page.calls.clear();
    becomeReady();
    EXPECT_EQ(page.bodies(), (std::vector<std::string> { appearanceBody, updateBody, scrollBody }));
    EXPECT_EQ(page.calls[2].arguments["line"], 9);
}

// Places asked while a page that said "ready" is drawn and taken to its place: the last one asked
// is where the page ends, also one asked while it is taken to the one asked before (that one was
// kept for a page to come, and the page stayed at the place before).
TEST_F(ReaderControllerTest, ThePlaceAskedLastWhileThePageIsMadeReadyIsWhereItEnds)
{
    struct Case {
        const char* name;
        // The page call held when the places are asked.
        std::string heldAt;
        std::vector<int> asked;
        std::vector<int> scrolledTo;
    };
    const std::vector<Case> cases {
        { "while it draws", updateBody, { 3, 8 }, { 8 } },
        { "while it goes to the place asked before", scrollBody, { 8 }, { 3, 8 } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::TemporaryFolder folder;
        ScriptedPage page;
        page.holding = true;
        ReaderController controller { ReaderAppearance::standard(), std::make_unique<AssetSchemeHandler>(folder.path()), page, clock };
        runTask(controller.show({ "# Title\n\none\n\ntwo\n", "doc", std::nullopt }));
        controller.handle(R"({"type":"ready"})");
        if (test.heldAt == scrollBody) {
            // The place asked before the page was ready, which it goes to once drawn.
            runTask(controller.scroll({ 3, 0 }));
        }
        for (;;) {
            ASSERT_TRUE(MainLoop::runUntil([&] { return !page.held.empty(); })) << "the page was never asked " << test.heldAt;
            if (page.calls.back().body == test.heldAt)
                break;
            page.releaseHeld();
        }
        for (int line : test.asked)
            startDetached(controller.scroll({ line, 0 }));
        page.holding = false;
        page.releaseHeld();
        ASSERT_TRUE(MainLoop::runUntil([&] { return controller.isReady(); }));
        MainLoop::runPending();
        std::vector<int> scrolledTo;
        for (const auto& call : page.calls) {
            if (call.body == scrollBody)
                scrolledTo.push_back(call.arguments["line"].get<int>());
        }
        EXPECT_EQ(scrolledTo, test.scrolledTo);
        EXPECT_EQ(controller.lastAnchor(), (ReaderAnchor { test.scrolledTo.back(), 0 }));
    }
}

// A crash while the page that said "ready" is being given the document: that page is gone, so
// its handling makes the reader ready for no page and spends the waiting position on none.
TEST_F(ReaderControllerTest, AReadyHandlingCutShortByAReloadLeavesTheRestToTheNewPage)
{
    runTask(controller.show({ "# Title\n", "doc", std::nullopt }, ReaderAnchor { 7, 0 }));
    int resumed = 0;
    startDetached(controller.waitUntilReady(), [&](Outcome<void>) { ++resumed; });
    page.holding = true;
    controller.handle(R"({"type":"ready"})");
    ASSERT_TRUE(MainLoop::runUntil([&] { return page.held.size() == 1; }));
    controller.webContentProcessTerminated();
    page.failing = true;
    page.releaseHeld();
    ASSERT_TRUE(MainLoop::runUntil([&] { return page.held.size() == 1; }));
    page.holding = false;
    page.releaseHeld();
    MainLoop::runPending();
    EXPECT_FALSE(controller.isReady());
    EXPECT_EQ(resumed, 0);
    EXPECT_EQ(page.bodies(), (std::vector<std::string> { appearanceBody, updateBody }));

    page.failing = false;
    page.calls.clear();
    becomeReady();
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(page.bodies(), (std::vector<std::string> { appearanceBody, updateBody, scrollBody }));
    EXPECT_EQ(page.calls[2].arguments["line"], 7);
}

TEST_F(ReaderControllerTest, PageCommandsGiveNeutralValuesOnFailureOrBeforeReady)
{
    EXPECT_EQ(runTask(controller.find("x")), FindResult::none());
    EXPECT_TRUE(page.calls.empty());
    runTask(controller.apply(ReaderAppearance::standard(), ReaderAppearance::Theme::dark));
    runTask(controller.untilDrawn());
    EXPECT_TRUE(page.calls.empty());

    becomeReady();
    page.answers["return OstrelReader.find(query)"] = json { { "count", 3 }, { "index", 0 } };
    page.answers["return OstrelReader.findNext()"] = json { { "count", 3 } };
    page.answers["return OstrelReader.markChanged(ranges)"] = 2;
    EXPECT_EQ(runTask(controller.find("x")), (FindResult { 3, 0 }));
    EXPECT_EQ(runTask(controller.findNext()), FindResult::none());
    EXPECT_EQ(runTask(controller.markChanges({ { 1, 3 } })), 2);
    EXPECT_EQ(page.calls.back().arguments["ranges"], json::parse("[[1,3]]"));
    EXPECT_EQ(page.calls.front().arguments["values"]["theme"], "dark");
    runTask(controller.untilDrawn());
    EXPECT_EQ(page.calls.back().body, "return await OstrelReader.drawn()");

    page.failing = true;
    runTask(controller.untilDrawn());
    EXPECT_EQ(runTask(controller.markChanges({})), 0);
    EXPECT_EQ(runTask(controller.find("x")), FindResult::none());
    EXPECT_EQ(runTask(controller.topAnchor()), std::nullopt);
    EXPECT_THROW(runTask(controller.runInPage("1")), std::runtime_error);
}

}
}

namespace ostrel {
namespace {

TEST_F(ReaderControllerTest, AReaderViewForwardsOnlyTheInputsThatChanged)
{
    becomeReady();
    ReaderView view(controller);
    int events = 0;
    ReaderView::Inputs inputs { { "# Title\n", "doc", std::nullopt }, ReaderAppearance::standard(), std::nullopt, true,
        nullptr, [&](const ReaderEvent&) { ++events; }, false };
    page.calls.clear();
    view.appear(inputs);
    MainLoop::runPending();
    EXPECT_EQ(page.bodies(), (std::vector<std::string> { updateBody, "window.scrollTo(0, 0)", appearanceBody }));
    EXPECT_GT(events, 0);

    page.calls.clear();
    inputs.initialAnchor = ReaderAnchor { 3, 0 };
    view.update(inputs);
    MainLoop::runPending();
    EXPECT_TRUE(page.calls.empty());

    inputs.darkColorScheme = true;
    view.update(inputs);
    MainLoop::runPending();
    ASSERT_EQ(page.bodies(), std::vector<std::string> { appearanceBody });
    EXPECT_EQ(page.calls[0].arguments["values"]["theme"], "dark");

    int loads = page.loads;
    inputs.allowsRemoteImages = false;
    view.update(inputs);
    EXPECT_EQ(page.loads, loads + 1);
    EXPECT_FALSE(controller.remoteImagesAllowed());
}

}
}
