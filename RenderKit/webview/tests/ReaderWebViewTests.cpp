#include <RenderKit/FrontMatter.h>
#include <PlatformKitTesting/DescendantProcesses.h>
#include <PlatformKitTesting/MainLoopRun.h>
#include <RenderKit/ReaderWebView.h>
#include <RenderKit/ScriptRenderer.h>
#include <RenderKit/SystemSchemeReaderView.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include "../PageWebView.h"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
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

// A 1x1 PNG.
const char* samplePngBase64 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

struct GtkStarted {
    GtkStarted() { gtk_init(); }
};

// A shown window of the tests' size holding `child`.
GtkWidget* presentInWindow(GtkWidget* child)
{
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_child(GTK_WINDOW(window), child);
    gtk_window_present(GTK_WINDOW(window));
    return window;
}

// This test's web processes: WebKit starts them through the sandbox, so they are descendants
// rather than children.
std::vector<pid_t> webProcesses()
{
    return ostrel::testing::descendantProcesses("WebKitWebProces");
}

// The reader's own limits decide whether its first page came: each load gets its minute, and it
// loads again a few times before it says the page failed. Until then the page may still come.
std::chrono::seconds firstPageWait()
{
    auto total = pageWait;
    for (int failures = 1; failures <= ReaderController::pageLoadTries; ++failures)
        total += std::chrono::duration_cast<std::chrono::seconds>(ReaderController::pageLoadTimeout + ReaderController::reloadDelay(failures));
    return total;
}

// Waits for the reader to have its page ready or to give up on it; a page that did not come says
// how far it got: whether a web process ran at all and whether it asked for the page.
::testing::AssertionResult firstPageCame(ReaderController& controller)
{
    testing::iterateMainLoopUntil([&] { return controller.isReady() || controller.pageFailed(); }, firstPageWait());
    if (controller.isReady())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the reader page is not ready" << (controller.pageFailed() ? ", the reader gave it up" : "")
                                         << "; web processes running: " << webProcesses().size()
                                         << "; pages served: " << controller.assets().pagesServed() << "; last file served: "
                                         << (controller.assets().servedPaths().empty() ? "none" : controller.assets().servedPaths().back());
}

// A reader page in a window of its own, with the events it reports.
struct ReaderInWindow {
    ReaderInWindow()
    {
        reader.controller().onEvent = [this](const ReaderEvent& event) { events.push_back(event); };
        EXPECT_TRUE(firstPageCame(reader.controller()));
    }
    ~ReaderInWindow() { gtk_window_destroy(GTK_WINDOW(window)); }
    ReaderInWindow(const ReaderInWindow&) = delete;
    ReaderInWindow& operator=(const ReaderInWindow&) = delete;

    bool renderedCurrent()
    {
        int sequence = reader.controller().sequence();
        return std::any_of(events.begin(), events.end(), [&](const ReaderEvent& event) {
            auto* rendered = std::get_if<ReaderEvent::Rendered>(&event.value);
            return rendered && rendered->sequence == sequence;
        });
    }

    GtkStarted gtkStarted;
    ReaderWebView reader;
    GtkWidget* window = presentInWindow(reader.widget());
    std::vector<ReaderEvent> events;
};

// The renderer whose output the page is held to, one for every case: one made anew starts its
// engine cold, which took most of the long documents' time. It ends with the ReaderPage suite.
std::unique_ptr<ScriptRenderer>& sharedRenderer()
{
    static std::unique_ptr<ScriptRenderer> renderer;
    return renderer;
}

ScriptRenderer& wholeRenderer()
{
    auto& renderer = sharedRenderer();
    if (!renderer)
        renderer = std::make_unique<ScriptRenderer>();
    return *renderer;
}

class ReaderPage : public ::testing::Test, protected ReaderInWindow {
public:
    static void TearDownTestSuite() { sharedRenderer().reset(); }

protected:
    ReaderPage()
    {
        gsize size = 0;
        guchar* png = g_base64_decode(samplePngBase64, &size);
        std::ofstream(docs / "pic.png", std::ios::binary).write(reinterpret_cast<const char*>(png), static_cast<std::streamsize>(size));
        g_free(png);
        outside.write("secret.png", "x");
        reader.controller().assets().localImageAccess = [this](const fs::path&) { return std::optional(docs.path()); };
    }

    bool diagramsSettledCurrent()
    {
        auto& settled = reader.controller().lastDiagramsSettled();
        return settled && settled->sequence == reader.controller().sequence();
    }

    testing::TemporaryFolder docs;
    testing::TemporaryFolder outside;
};

std::string longDocument()
{
    std::string text = "---\ntitle: Sample\n---\n# Top\n\n```cpp\nint main() { return 0; }\n```\n\n| A | B |\n|---|---|\n| 1 | 2 |\n\n"
                       "```mermaid\ngraph TD; A-->B;\n```\n\n![local](pic.png) ![data](data:image/png;base64,iVBORw0KGgo=)\n\n";
    for (int i = 0; i < 80; ++i)
        text += "## Section " + std::to_string(i) + "\n\nParagraph " + std::to_string(i) + " with some words.\n\n";
    return text;
}

TEST_F(ReaderPage, RendersEchoesTheSequenceAndKeepsThePositionAcrossAnUpdate)
{
    std::string markdown = longDocument();
    auto file = docs / "doc.md";
    run(reader.controller().present({ markdown, "doc", file }));
    ASSERT_TRUE(waitFor([&] { return renderedCurrent() && diagramsSettledCurrent(); }));
    EXPECT_EQ(reader.controller().lastRenderedSequence(), reader.controller().sequence());
    EXPECT_EQ(reader.controller().lastDiagramsSettled()->count, 1);

    auto split = FrontMatter::split(markdown);
    auto expected = wholeRenderer().render(split.body, split.frontMatter->lineCount, ScriptRenderer::RawHTML::allow);
    EXPECT_EQ(reader.controller().headings(), expected.headings);
    ASSERT_TRUE(waitFor([&] { return !reader.controller().assets().servedLocalImages().empty(); }));
    EXPECT_EQ(reader.controller().assets().servedLocalImages().front(), docs / "pic.png");

    run(reader.controller().scroll({ 60, 0 }));
    auto before = run(reader.controller().topAnchor());
    ASSERT_TRUE(before.has_value());
    EXPECT_GE(before->line, 50);

    std::string changed = markdown;
    changed.insert(changed.find("# Top\n") + 6, "\nAn added line.\n");
    auto result = run(reader.controller().present({ changed, "doc", file }));
    ASSERT_TRUE(result.has_value());
    auto after = run(reader.controller().topAnchor());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->line, before->line + 2);
    EXPECT_TRUE(reader.controller().cancelledNavigations().empty());
}

// A width the reader is given, the block at its top once the page has laid itself out at it: the
// frame after the one that took the new width.
std::optional<ReaderAnchor> topAtWidth(ReaderWebView& reader, int marginEnd, bool narrower)
{
    int before = run(reader.controller().runInPage("return window.innerWidth")).get<int>();
    gtk_widget_set_margin_end(reader.widget(), marginEnd);
    auto anchor = run(reader.controller().runInPage(R"(
        return await new Promise(function (resolve) {
          (function look() {
            if (narrower ? window.innerWidth < before : window.innerWidth > before)
              requestAnimationFrame(function () { requestAnimationFrame(function () { resolve(OstrelReader.topAnchor()); }); });
            else
              requestAnimationFrame(look);
          })();
        });)", json { { "before", before }, { "narrower", narrower } }));
    return ReaderAnchor { anchor.at("line").get<int>(), anchor.at("offset").get<double>() };
}

// Narrowed beside an editor or in a smaller window, the text re-wraps: the block read stays at
// the top, where the same scroll offset would show one further up.
TEST_F(ReaderPage, TheBlockAtTheTopStaysThereWhenTheWidthChanges)
{
    std::string markdown = "# Top\n\n";
    for (int i = 0; i < 60; ++i) {
        markdown += "## Section " + std::to_string(i) + "\n\n";
        for (int word = 0; word < 80; ++word)
            markdown += "word" + std::to_string(word) + " ";
        markdown += "\n\n";
    }
    run(reader.controller().present({ markdown, "doc", docs / "doc.md" }));
    ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
    // Halfway into a paragraph of several lines.
    run(reader.controller().scroll({ 120, 0.5 }));
    auto read = run(reader.controller().topAnchor());
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->line, 120);
    ASSERT_NEAR(read->offset, 0.5, 0.05);

    auto narrowed = topAtWidth(reader, 400, /*narrower=*/true);
    EXPECT_EQ(narrowed->line, read->line);
    EXPECT_NEAR(narrowed->offset, read->offset, 0.05);
    auto widened = topAtWidth(reader, 0, /*narrower=*/false);
    EXPECT_EQ(widened->line, read->line);
    EXPECT_NEAR(widened->offset, read->offset, 0.05);
}

// A document with no reading position, or one at its first line, opens at the page's very top: its
// margin above the title, not the title at the top of the view. The page is scrolled down before
// each, as another document read further down leaves it.
TEST_F(ReaderPage, ADocumentAtItsStartOpensAtThePageTop)
{
    std::string markdown = "# Wrapped\n\n";
    for (int i = 0; i < 60; ++i)
        markdown += "## Part " + std::to_string(i) + "\n\nSentence " + std::to_string(i) + " of the part, and some more words.\n\n";
    const std::string withFrontMatter = "---\ntitle: Wrapped\n---\n" + markdown;
    struct Case {
        const char* what;
        const std::string& text;
        std::optional<ReaderAnchor> anchor;
    };
    const Case cases[] = {
        { "no reading position", markdown, std::nullopt },
        { "the first line", markdown, ReaderAnchor { 0, 0 } },
        { "the first line, front matter above it", withFrontMatter, ReaderAnchor { 3, 0 } },
    };
    int opened = 0;
    for (const auto& c : cases) {
        run(reader.controller().present({ markdown + "\nBefore.\n", "before" + std::to_string(opened), docs / "before.md" }));
        ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
        run(reader.controller().scroll({ 100, 0 }));
        ASSERT_GT(run(reader.controller().runInPage("return window.scrollY")).get<double>(), 0) << c.what;

        run(reader.controller().present({ c.text, "doc" + std::to_string(opened++), docs / "doc.md" }, c.anchor));
        ASSERT_TRUE(waitFor([&] { return renderedCurrent(); })) << c.what;
        EXPECT_EQ(run(reader.controller().runInPage("return window.scrollY")).get<double>(), 0) << c.what;
        auto top = run(reader.controller().topAnchor());
        ASSERT_TRUE(top.has_value()) << c.what;
        EXPECT_EQ(top->offset, 0) << c.what;
    }
    // Further into the first block is not its start: the page goes there.
    run(reader.controller().scroll({ 3, 0.5 }));
    EXPECT_GT(run(reader.controller().runInPage("return window.scrollY")).get<double>(), 0);
}

// A hidden page gets no frames: behind the rich-text editor the reader still follows every edit,
// each update ending with its outline, one after the other.
TEST_F(ReaderPage, AHiddenReaderFinishesEveryUpdateWithItsOutline)
{
    auto file = docs / "doc.md";
    std::string markdown = "# Heron\n\nThe heron waits.\n\n## End\n\nThe last heron.\n";
    run(reader.controller().present({ markdown, "doc", file }));
    gtk_widget_set_visible(reader.widget(), FALSE);

    const std::vector<std::pair<std::string, std::vector<std::string>>> edits {
        { "# Big Heron\n\nThe heron waits.\n\n## End\n\nThe last heron.\n", { "Big Heron", "End" } },
        { "# Big Heron\n\nThe heron waits.\n\n## End\n\nThe last heron.\n\n## Egret\n", { "Big Heron", "End", "Egret" } },
        { "# Big Heron\n\nThe heron waits.\n\n## Ending\n\nThe last heron.\n\n## Egret\n", { "Big Heron", "Ending", "Egret" } },
    };
    for (const auto& [text, expected] : edits) {
        auto finished = std::make_shared<bool>(false);
        startDetached(reader.controller().present({ text, "doc", file }), [finished](auto) { *finished = true; });
        ASSERT_TRUE(waitFor([&] { return *finished; })) << "the update of a hidden reader never finished: " << text;
        std::vector<std::string> shown;
        for (const auto& heading : reader.controller().headings())
            shown.push_back(heading.text);
        EXPECT_EQ(shown, expected);
    }
}

// Closing a reader while presentations wait on its page: the page still answers (and asks for
// the document's images), but nothing may reach the freed reader.
TEST(ReaderWebView, ClosingItWhilePresentationsWaitOnThePageIsSafe)
{
    GtkStarted gtkStarted;
    testing::TemporaryFolder docs;
    auto closing = std::make_unique<ReaderWebView>();
    auto* view = WEBKIT_WEB_VIEW(g_object_ref(closing->widget()));
    ASSERT_TRUE(waitFor([&] { return closing->controller().isReady(); }));
    int finished = 0;
    startDetached(closing->controller().present({ longDocument(), "doc", docs / "doc.md" }), [&](auto) { ++finished; });
    startDetached(closing->controller().present({ "# Next\n", "next", std::nullopt }), [&](auto) { ++finished; });
    // An answer long enough to be read on a worker, coming once the view is gone.
    startDetached(closing->controller().runInPage("return 'x'.repeat(1024 * 1024);"), [&](auto) { ++finished; });
    closing.reset();
    // Page calls are answered in order: once this one is, the one under way was too.
    bool answered = false;
    webkit_web_view_evaluate_javascript(view, "1", -1, nullptr, nullptr, nullptr,
        [](GObject*, GAsyncResult*, gpointer flag) { *static_cast<bool*>(flag) = true; }, &answered);
    EXPECT_TRUE(waitFor([&] { return finished == 3 && answered; }));
    g_object_unref(view);
}

TEST_F(ReaderPage, FindAndChangeMarksAnswerFromThePage)
{
    run(reader.controller().present({ "# One\n\nalpha beta\n\n# Two\n\nalpha\n", "doc", docs / "doc.md" }));
    EXPECT_EQ(run(reader.controller().find("alpha")), (FindResult { 2, 0 }));
    EXPECT_EQ(run(reader.controller().findNext()), (FindResult { 2, 1 }));
    EXPECT_EQ(run(reader.controller().findNext()), (FindResult { 2, 0 }));
    EXPECT_EQ(run(reader.controller().markChanges({ { 2, 3 }, { 6, 7 } })), 2);
    EXPECT_EQ(run(reader.controller().markChanges({})), 0);
}

TEST_F(ReaderPage, DiagramsAreDrawnOnlyWhileEnhancedDiagramsAreAsked)
{
    auto appearance = ReaderAppearance::standard();
    appearance.enhanceDiagrams = false;
    run(reader.controller().apply(appearance, ReaderAppearance::Theme::light));
    const std::string source = "graph TD; A-->B;";
    run(reader.controller().present({ "# Diagram\n\n```mermaid\n" + source + "\n```\n", "doc", docs / "doc.md" }));
    ASSERT_TRUE(waitFor([&] { return diagramsSettledCurrent(); }));
    EXPECT_EQ(reader.controller().lastDiagramsSettled()->count, 0);
    auto shows = [&](bool drawn) {
        return waitFor([&] {
            auto page = run(reader.controller().runInPage(
                "const pre = document.querySelector('pre.mermaid'); return [pre.querySelector('svg') !== null, pre.textContent.trim()];"));
            return drawn ? page[0] == true : page == json::array({ false, source });
        });
    };
    EXPECT_TRUE(shows(/*drawn=*/false));

    appearance.enhanceDiagrams = true;
    run(reader.controller().apply(appearance, ReaderAppearance::Theme::light));
    EXPECT_TRUE(shows(/*drawn=*/true));
    appearance.enhanceDiagrams = false;
    run(reader.controller().apply(appearance, ReaderAppearance::Theme::light));
    EXPECT_TRUE(shows(/*drawn=*/false));
}

TEST_F(ReaderPage, DiagramsAreDrawnInThePageTheme)
{
    auto appearance = ReaderAppearance::standard();
    run(reader.controller().apply(appearance, ReaderAppearance::Theme::light));
    run(reader.controller().present({ "# Diagram\n\n```mermaid\ngraph TD; A-->B;\n```\n", "doc", docs / "doc.md" }));
    // The brightness (0-255) of the first node's box, once drawn; -1 before.
    auto nodeBrightness = [&] {
        auto page = run(reader.controller().runInPage(R"(
            const box = document.querySelector('pre.mermaid svg .node rect, pre.mermaid svg .node polygon');
            if (!box) return -1;
            const [r, g, b] = getComputedStyle(box).fill.match(/\d+/g).map(Number);
            return 0.2126 * r + 0.7152 * g + 0.0722 * b;)"));
        return page.is_number() ? page.get<double>() : -1.0;
    };
    ASSERT_TRUE(waitFor([&] { return nodeBrightness() > 180; }));

    appearance.theme = ReaderAppearance::Theme::dark;
    run(reader.controller().apply(appearance, ReaderAppearance::Theme::dark));
    EXPECT_TRUE(waitFor([&] { auto brightness = nodeBrightness(); return brightness >= 0 && brightness < 90; }));
}

TEST_F(ReaderPage, ALinkTooLongForAMessageIsDroppedNeverCut)
{
    const std::string longer = "https://example.com/" + std::string(1900, 'a');
    const std::string tooLong = "https://example.com/" + std::string(2100, 'b');
    const std::string last = "https://example.com/last";
    run(reader.controller().present({ "[a](" + longer + ") [b](" + tooLong + ") [c](" + last + ")\n", "links", docs / "doc.md" }));
    run(reader.controller().runInPage("for (const link of document.querySelectorAll('#content a')) link.click();"));
    std::vector<std::string> links;
    // Messages arrive in order: once the last link is reported, the others were or never will be.
    ASSERT_TRUE(waitFor([&] {
        links.clear();
        for (auto& event : events)
            if (auto* link = std::get_if<ReaderEvent::Link>(&event.value))
                links.push_back(link->target);
        return !links.empty() && links.back() == last;
    }));
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links.front().size(), longer.size());
    EXPECT_TRUE(links.front() == longer);
}

TEST_F(ReaderPage, AnXssCorpusRunsNothingAndTraversalImagesAreRefused)
{
    std::string corpus = "# Hostile\n\n"
                         "<script>window.__pwned = 1</script>\n\n"
                         "<img src=x onerror=\"window.__pwned = 2\">\n\n"
                         "<svg><script>window.__pwned = 3</script></svg>\n\n"
                         "<iframe src=\"javascript:window.__pwned = 4\"></iframe>\n\n"
                         "[click](javascript:window.__pwned=5)\n\n"
                         "<a href=\"javascript:window.__pwned=6\" id=auto>x</a>\n\n"
                         "<math><mi xlink:href=\"javascript:window.__pwned=7\">m</mi></math>\n\n"
                         "<form action=\"https://example.com/\"><button>go</button></form>\n\n"
                         "<meta http-equiv=\"refresh\" content=\"0;url=https://example.com/\">\n\n"
                         "<object data=\"https://example.com/x.swf\"></object>\n\n"
                         "<details open ontoggle=\"window.__pwned = 8\">d</details>\n\n"
                         "<img src=\"http://example.com/remote.png\">\n\n"
                         "![up](../" + outside.path().filename().string() + "/secret.png)\n\n"
                         "![abs](" + (outside / "secret.png").string() + ")\n\n"
                         "```mermaid\ngraph TD; A[\"<img src=x onerror=window.__pwned=9>\"]-->B; click A \"javascript:window.__pwned=10\"\n```\n\n"
                         // Raw HTML left open across blocks, meant to combine with what follows.
                         "<b onmouseover=\"window.__pwned=11\">\n\nplain paragraph\n\n"
                         "<a href=\"javascript:window.__pwned=12\">\n\nanother paragraph\n\n"
                         "<table><tr><td>\n\n*cell* <img src=x onerror=\"window.__pwned=13\">\n\n"
                         "<noscript><p title=\"</noscript><img src=x onerror=window.__pwned=14>\">\n\n"
                         "<svg>\n\n<p><style><img src=x onerror=window.__pwned=15></style></p>\n\n"
                         "<!-- <div> -->\n\n<textarea>\n\n</textarea><img src=x onerror=\"window.__pwned=16\">\n";
    run(reader.controller().present({ corpus, "xss", docs / "doc.md" }));
    ASSERT_TRUE(waitFor([&] { return renderedCurrent() && diagramsSettledCurrent(); }));
    // Give late handlers (image errors, toggles) a turn of the loop.
    auto settle = run(reader.controller().runInPage("return await new Promise(r => setTimeout(() => r(typeof window.__pwned), 300))"));
    EXPECT_EQ(settle, "undefined");
    // Nothing that could run later is left in the page either.
    auto leftovers = run(reader.controller().runInPage(R"(
        const found = [];
        for (const element of document.getElementById("content").querySelectorAll("*")) {
          if (element.closest("pre.mermaid svg")) continue; // the diagram library's own drawing
          if (/^(script|iframe|object|embed|form|meta|base|link|style|textarea)$/i.test(element.localName)) found.push(element.localName);
          for (const attribute of element.attributes) {
            if (/^on/i.test(attribute.name) || /^\s*javascript:/i.test(attribute.value)) found.push(element.localName + " " + attribute.name);
          }
        }
        return found;)"));
    EXPECT_EQ(leftovers, json::array());
    EXPECT_TRUE(reader.controller().cancelledNavigations().empty());
    for (auto& event : events) {
        EXPECT_FALSE(std::holds_alternative<ReaderEvent::Link>(event.value));
        EXPECT_FALSE(std::holds_alternative<ReaderEvent::Escape>(event.value));
    }
    EXPECT_TRUE(reader.controller().assets().servedLocalImages().empty());
    auto& refused = reader.controller().assets().refusedURLs();
    EXPECT_GE(std::count_if(refused.begin(), refused.end(), [](const std::string& url) { return url.find("secret.png") != std::string::npos; }), 2);
}

// The line marks of the page in document order, against those of the script renderer.
std::vector<int> lineMarks(const std::string& html)
{
    std::vector<int> lines;
    const std::string attribute = " data-line=\"";
    for (auto at = html.find(attribute); at != std::string::npos; at = html.find(attribute, at + 1))
        lines.push_back(std::atoi(html.c_str() + at + attribute.size()));
    return lines;
}

// A document of many screens goes in as its first screen, drawn, then the rest; whatever asks
// the page in between hears about the whole document.
TEST_F(ReaderPage, ALongDocumentShowsItsFirstScreenFirstAndAnswersForTheWhole)
{
    // A link defined only at the end: the start alone cannot resolve it.
    constexpr int parts = 1500;
    std::string markdown = "See [the reference][ref].\n\n";
    for (int i = 0; i < parts; ++i)
        markdown += "## Part " + std::to_string(i) + "\n\nneedle " + std::to_string(i) + "\n\n```cpp\nint x = " + std::to_string(i) + ";\n```\n\n";
    markdown += "[ref]: https://example.com/reference\n";
    run(reader.controller().runInPage(R"(
        const content = document.getElementById("content");
        window.childCounts = [];
        new MutationObserver(() => window.childCounts.push(content.children.length)).observe(content, { childList: true });)"));
    std::optional<FindResult> found;
    startDetached(reader.controller().present({ markdown, "long", docs / "long.md" }), [](auto) { });
    startDetached(reader.controller().find("needle"), [&](Outcome<FindResult> result) { found = result.value(); });
    ASSERT_TRUE(waitFor([&] { return renderedCurrent() && found.has_value(); }));
    EXPECT_EQ(found, (FindResult { parts, 0 }));

    auto page = run(reader.controller().runInPage(R"(
        const content = document.getElementById("content");
        return {
          counts: window.childCounts,
          blocks: content.children.length,
          lines: Array.from(content.querySelectorAll("[data-line]"), e => Number(e.getAttribute("data-line"))),
          firstScreenMarked: performance.getEntriesByName("ostrel-first-screen").length === 1,
          highlighted: Array.from(content.querySelectorAll("pre > code"), code => code.querySelector("span.hljs-number") !== null),
          reference: content.querySelector("p > a")?.getAttribute("href") ?? "",
        };)"));
    auto expected = wholeRenderer().render(markdown, 0, ScriptRenderer::RawHTML::allow);
    EXPECT_EQ(page["lines"].get<std::vector<int>>(), lineMarks(expected.html));
    EXPECT_EQ(reader.controller().headings(), expected.headings);
    auto counts = page["counts"].get<std::vector<int>>();
    ASSERT_FALSE(counts.empty());
    EXPECT_GT(counts.front(), 0);
    EXPECT_LT(counts.front(), page["blocks"].get<int>());
    EXPECT_EQ(counts.back(), page["blocks"].get<int>());
    EXPECT_TRUE(page["firstScreenMarked"].get<bool>());
    EXPECT_EQ(page["highlighted"], json(std::vector<bool>(parts, true)));
    EXPECT_EQ(page["reference"], "https://example.com/reference");
}

// A document that follows a long one is drawn from the top over it; the long one's nodes are
// taken down only after that, so their cost never comes before the new first screen. A long one
// that follows is the page from then on, and the old one goes bit by bit once it is all shown.
TEST_F(ReaderPage, ANewDocumentIsDrawnOverALongOneWhichGoesAfterwards)
{
    auto sections = [](const std::string& name, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "## " + name + " " + std::to_string(i) + "\n\nSome words about " + name + ".\n\n";
        return text;
    };
    struct Case {
        const char* name;
        std::string markdown;
    } cases[] = {
        { "a long document", sections("Long", 1500) },
        { "a short document", sections("Short", 3) },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(reader.controller().present({ sections("Old", 1500), std::string("before ") + c.name, docs / "old.md" }));
        ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
        run(reader.controller().runInPage(R"(
            window.scrollTo(0, document.documentElement.scrollHeight);
            window.steps = [];
            window.watchers?.forEach(watcher => watcher.disconnect());
            const content = document.getElementById("content");
            window.oldPage = content;
            window.removed = 0;
            window.watchers = [new MutationObserver(records => {
              for (const record of records) {
                for (const node of record.addedNodes) {
                  if (node.classList?.contains("first-screen-cover"))
                    window.steps.push({ coverBlocks: node.firstChild.children.length, oldNodes: content.childNodes.length });
                }
                for (const node of record.removedNodes) {
                  if (node.classList?.contains("first-screen-cover"))
                    window.steps.push({ coverGone: true, scrollY: window.scrollY });
                }
              }
            }), new MutationObserver(records => {
              const removed = records.reduce((sum, record) => sum + record.removedNodes.length, 0);
              if (removed > 0) window.steps.push({ removed: removed });
              window.removed += removed;
            })];
            window.watchers[0].observe(document.body, { childList: true });
            window.watchers[1].observe(content, { childList: true });
            window.oldNodes = content.childNodes.length;)"));
        run(reader.controller().present({ c.markdown, c.name, docs / "new.md" }));
        ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
        ASSERT_TRUE(waitFor([&] { return run(reader.controller().runInPage("return window.removed >= window.oldNodes")).get<bool>(); }));
        auto page = run(reader.controller().runInPage(R"(
            const content = document.getElementById("content");
            return {
              steps: window.steps,
              oldNodes: window.oldNodes,
              covers: document.querySelectorAll(".first-screen-cover").length,
              oldPageShown: window.oldPage !== content && window.oldPage.isConnected,
              lines: Array.from(content.querySelectorAll("[data-line]"), e => Number(e.getAttribute("data-line"))),
            };)"));
        auto steps = page["steps"];
        ASSERT_GE(steps.size(), 3u) << steps.dump();
        EXPECT_GT(steps[0].value("coverBlocks", 0), 0);
        EXPECT_GE(page["oldNodes"].get<int>(), 3000);
        EXPECT_EQ(steps[0]["oldNodes"], page["oldNodes"]);
        EXPECT_TRUE(steps[1].value("coverGone", false)) << steps.dump();
        EXPECT_EQ(steps[1].value("scrollY", -1), 0);
        int removed = 0;
        for (std::size_t i = 2; i < steps.size(); ++i)
            removed += steps[i].value("removed", 0);
        EXPECT_EQ(removed, page["oldNodes"].get<int>()) << "the old nodes went only after the cover: " << steps.dump();
        EXPECT_FALSE(page["oldPageShown"].get<bool>());
        EXPECT_EQ(page["covers"], 0);
        EXPECT_EQ(page["lines"].get<std::vector<int>>(), lineMarks(wholeRenderer().render(c.markdown, 0, ScriptRenderer::RawHTML::allow).html));
        // Find, the outline and reading places see the new page only.
        int count = c.markdown.size() > 10000 ? 1500 : 3;
        EXPECT_EQ(run(reader.controller().find("about")).count, count);
        EXPECT_EQ(run(reader.controller().find("Old")).count, 0);
        EXPECT_EQ(static_cast<int>(reader.controller().headings().size()), count);
        if (count > 3) {
            int line = 4 * (count / 2);
            run(reader.controller().scroll({ line, 0 }));
            auto top = run(reader.controller().topAnchor());
            ASSERT_TRUE(top.has_value());
            EXPECT_NEAR(top->line, line, 4);
        }
    }
}

// A document long enough to be rendered off the page's thread, piece by piece: equal headings
// in every piece, highlighted code, tables, and a raw HTML element open across the first pieces.
std::string streamedDocument(bool withReference)
{
    std::string markdown = withReference ? "See [the reference][ref].\n\n" : "See [a link](https://example.com/inline).\n\n";
    for (int i = 0; i < 1400; ++i) {
        if (i == 200)
            markdown += "<div class=\"note\">\n\n";
        markdown += std::string("## Part\n\n") + (withReference ? "needle " : "pin ") + std::to_string(i) + " *words*, and more words that make each part longer\n\n```cpp\nint x = " + std::to_string(i) + ";\n```\n\n";
        if (i % 50 == 0)
            markdown += "| A | B |\n|---|---|\n| " + std::to_string(i) + " | b |\n\n";
        // A table in a list, and a table tag as text.
        if (i % 300 == 150)
            markdown += "- Item with a `<table>` tag\n\n  | C | D |\n  |---|---|\n  | c | " + std::to_string(i) + " |\n\n";
        if (i == 700)
            markdown += "</div>\n\n";
    }
    if (withReference)
        markdown += "[ref]: https://example.com/reference\n";
    return markdown;
}

// What the page shows, to hold against the renderer's output for the whole document.
Task<json> shownPage(ReaderController& controller, const std::string& expectedHtml)
{
    return controller.runInPage(R"(
        const content = document.getElementById("content");
        const expected = document.createElement("template");
        expected.innerHTML = expectedHtml;
        const tags = root => Array.from(root.querySelectorAll("*"), e => e.tagName).filter(t => t !== "DIV").join(" ");
        return {
          lines: Array.from(content.querySelectorAll("[data-line]"), e => Number(e.getAttribute("data-line"))),
          sameText: content.textContent === expected.content.textContent,
          sameTags: tags(content) === tags(expected.content),
          noteParts: content.querySelectorAll("div.note h2").length,
          highlighted: Array.from(content.querySelectorAll("pre > code"), code => code.querySelector("span.hljs-number") !== null),
          link: content.querySelector("p > a")?.getAttribute("href") ?? "",
          // Every table in a scrolling box of its own, and no box without a table.
          boxed: Array.from(content.querySelectorAll("table"), t => t.parentElement.matches("div.table-scroll")
                   && t.parentElement.parentElement.closest(".table-scroll") === null).every(Boolean)
                 && content.querySelectorAll(".table-scroll").length === content.querySelectorAll("table").length
                 && content.querySelectorAll("table").length === expected.content.querySelectorAll("table").length,
          batches: window.batches ?? 0,
        };)",
        json { { "expectedHtml", expectedHtml } });
}

// Holds the page to the renderer's output for the whole document; gives what the page shows.
json expectShowsWhatTheWholeRenders(ReaderController& controller, const std::string& markdown)
{
    auto expected = wholeRenderer().render(markdown, 0, ScriptRenderer::RawHTML::allow);
    auto page = run(shownPage(controller, expected.html));
    EXPECT_EQ(page["lines"].get<std::vector<int>>(), lineMarks(expected.html));
    EXPECT_EQ(controller.headings(), expected.headings);
    EXPECT_TRUE(page["sameText"].get<bool>());
    EXPECT_TRUE(page["sameTags"].get<bool>());
    EXPECT_TRUE(page["boxed"].get<bool>());
    return page;
}

std::string sectionsOf(const std::string& name, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "## " + name + " " + std::to_string(i) + "\n\nSome words about " + name + ".\n\n";
    return text;
}

// A person leaves a long document for a short one and comes back: the long one was kept aside
// whole, and shows again with the very nodes it had, as the whole renders it. A long document
// in between takes its place.
TEST_F(ReaderPage, ALongDocumentLeftForAShortOneShowsAgainWithoutBeingDrawnAnew)
{
    struct Case {
        const char* name;
        std::vector<std::string> between;
        bool kept;
    } cases[] = {
        { "a short document in between", { sectionsOf("Short", 3) }, true },
        { "a short one, then a long one", { sectionsOf("Short", 3), sectionsOf("Other", 1500) }, false },
    };
    int identity = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string markdown = sectionsOf("Long", 1500);
        const std::string name = "long " + std::to_string(++identity);
        run(reader.controller().present({ markdown, name, docs / "long.md" }));
        ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
        run(reader.controller().runInPage(R"(
            document.querySelectorAll("#content h2").forEach(h => { h.kept = true; });)"));
        for (auto& other : c.between) {
            run(reader.controller().present({ other, name + " " + other.substr(3, 5), docs / "other.md" }));
            ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
        }
        run(reader.controller().present({ markdown, name, docs / "long.md" }));
        ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
        auto page = run(reader.controller().runInPage(R"(
            const content = document.getElementById("content");
            return {
              kept: Array.from(content.querySelectorAll("h2")).filter(h => h.kept).length,
              covers: document.querySelectorAll(".first-screen-cover").length,
              lines: Array.from(content.querySelectorAll("[data-line]"), e => Number(e.getAttribute("data-line"))),
            };)"));
        EXPECT_EQ(page["kept"], c.kept ? 1500 : 0);
        EXPECT_EQ(page["covers"], 0);
        auto expected = ScriptRenderer().render(markdown, 0, ScriptRenderer::RawHTML::allow);
        EXPECT_EQ(page["lines"].get<std::vector<int>>(), lineMarks(expected.html));
        EXPECT_EQ(reader.controller().headings(), expected.headings);
        // Edited after it came back, it is updated in place as any document shown.
        std::string edited = markdown;
        edited.replace(edited.find("about Long.\n\n## Long 700"), 11, "about an edit.");
        run(reader.controller().present({ edited, name, docs / "long.md" }));
        ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
        auto editedPage = run(shownPage(reader.controller(), ScriptRenderer().render(edited, 0, ScriptRenderer::RawHTML::allow).html));
        EXPECT_TRUE(editedPage["sameText"].get<bool>());
    }
}

// A long document still being drawn when another is given is cut short: the next one is drawn
// at once instead of after it, the page shows the next one alone, and the one cut short never
// says that it was rendered.
TEST_F(ReaderPage, ALongDocumentStillBeingDrawnIsCutShortByTheNextOne)
{
    std::string markdown = "# Long\n\n";
    const std::string paragraph = "Some *emphasis*, a [link](https://example.org) and `code` in a paragraph of ordinary length.\n\n";
    for (int section = 0; markdown.size() < 8u * 1024u * 1024u; ++section) {
        markdown += "## Section " + std::to_string(section) + "\n\n";
        for (int i = 0; i < 60; ++i)
            markdown += paragraph;
    }
    bool longEnded = false;
    const int before = reader.controller().sequence();
    startDetached(reader.controller().present({ markdown, "long", docs / "long.md" }), [&](auto) { longEnded = true; });
    ASSERT_TRUE(waitFor([&] { return reader.controller().sequence() > before; }));
    const int longSequence = reader.controller().sequence();
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(events.begin(), events.end(), [&](const ReaderEvent& event) {
            auto* first = std::get_if<ReaderEvent::FirstScreen>(&event.value);
            return first && first->sequence == longSequence;
        });
    }));
    ASSERT_FALSE(longEnded) << "the long document was drawn whole before the next came";

    const std::string shortText = "# Short\n\nA short note.\n";
    run(reader.controller().present({ shortText, "short", docs / "short.md" }));
    ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
    EXPECT_TRUE(longEnded);
    EXPECT_GT(reader.controller().sequence(), longSequence);
    EXPECT_FALSE(std::any_of(events.begin(), events.end(), [&](const ReaderEvent& event) {
        auto* rendered = std::get_if<ReaderEvent::Rendered>(&event.value);
        return rendered && rendered->sequence == longSequence;
    })) << "no rendered for the document cut short";
    auto page = run(shownPage(reader.controller(), ScriptRenderer().render(shortText, 0, ScriptRenderer::RawHTML::allow).html));
    EXPECT_TRUE(page["sameText"].get<bool>());
    EXPECT_EQ(reader.controller().headings(), ScriptRenderer().render(shortText, 0, ScriptRenderer::RawHTML::allow).headings);
    auto covers = run(reader.controller().runInPage(R"(return document.querySelectorAll(".first-screen-cover").length;)"));
    EXPECT_EQ(covers, 0);
}

// A long new document goes in as it is rendered, in several steps, and ends as the whole
// renders; an edit then updates it in place as for any other document.
TEST_F(ReaderPage, ALongDocumentRenderedPieceByPieceShowsWhatTheWholeRenders)
{
    for (bool withReference : { true, false }) {
        SCOPED_TRACE(withReference ? "with a reference defined at the end" : "without references");
        std::string markdown = streamedDocument(withReference);
        ASSERT_GT(markdown.size(), 128u * 1024u);
        run(reader.controller().runInPage(R"(
            window.batches = 0;
            window.watcher?.disconnect();
            window.watcher = new MutationObserver(() => window.batches++);
            window.watcher.observe(document.body, { childList: true, subtree: true });)"));
        run(reader.controller().present({ markdown, withReference ? "ref" : "plain", docs / "long.md" }));
        ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));

        // The code laid out is highlighted as it is shown, the code in the raw part too; the code
        // of groups not laid out yet follows within moments, without the person's doing anything.
        // Find, looked for at once, sees the code highlighted, and its marks stay.
        auto shownCode = run(reader.controller().runInPage(R"(
            const codes = Array.from(document.querySelectorAll("#content pre > code"));
            const highlighted = code => code.querySelector("span.hljs-number") !== null;
            return { laid: codes.filter(c => c.closest(".block-group.unlaid") === null).map(highlighted),
                     note: Array.from(document.querySelectorAll("#content div.note pre > code"), highlighted) };)"));
        EXPECT_FALSE(shownCode["laid"].empty());
        EXPECT_EQ(shownCode["laid"], json(std::vector<bool>(shownCode["laid"].size(), true)));
        EXPECT_EQ(shownCode["note"], json(std::vector<bool>(501, true)));
        EXPECT_EQ(run(reader.controller().find("int x")), (FindResult { 0, -1 }));
        EXPECT_EQ(run(reader.controller().find("1399")), (FindResult { 2, 0 }));
        ASSERT_TRUE(waitFor([&] {
            return run(shownPage(reader.controller(), ""))["highlighted"] == json(std::vector<bool>(1400, true));
        }));
        auto mark = run(reader.controller().runInPage(R"(
            const marks = Array.from(document.querySelectorAll("#content mark.find-match"));
            return marks.length === 2 && marks.some(mark => mark.parentElement.matches("pre > code span.hljs-number"));)"));
        EXPECT_TRUE(mark.get<bool>());
        run(reader.controller().clearFind());

        auto page = expectShowsWhatTheWholeRenders(reader.controller(), markdown);
        EXPECT_EQ(page["noteParts"], 501);
        EXPECT_EQ(page["link"], withReference ? "https://example.com/reference" : "https://example.com/inline");
        EXPECT_GE(page["batches"].get<int>(), 3);

        run(reader.controller().runInPage(R"(
            document.querySelectorAll("#content h2").forEach(h => { h.kept = true; });)"));
        std::string edited = markdown;
        edited.replace(edited.find(" 1000 *"), 6, " edited\nover two lines ");
        run(reader.controller().present({ edited, withReference ? "ref" : "plain", docs / "long.md" }));
        ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
        expectShowsWhatTheWholeRenders(reader.controller(), edited);
        auto kept = run(reader.controller().runInPage(R"(
            return Array.from(document.querySelectorAll("#content h2")).filter(h => h.kept).length;)"));
        EXPECT_GE(kept.get<int>(), 1399);

        // A new reference makes the page render the whole text again; the blocks it rendered
        // piece by piece are still known as the same blocks, and keep their nodes.
        std::string referenced = edited + "\n[another]: https://example.com/another\n";
        run(reader.controller().present({ referenced, withReference ? "ref" : "plain", docs / "long.md" }));
        ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
        expectShowsWhatTheWholeRenders(reader.controller(), referenced);
        kept = run(reader.controller().runInPage(R"(
            return Array.from(document.querySelectorAll("#content h2")).filter(h => h.kept).length;)"));
        EXPECT_GE(kept.get<int>(), 1399);
    }
}

// A long document shown in the reader, then put in export mode (a page loaded anew while an export
// waited shows its document before it hears of the mode again): every block of code is highlighted
// once the mode is on, though the reader highlights code far below the view only later.
TEST_F(ReaderPage, ExportModeHighlightsTheCodeOfALongDocumentShownBeforeIt)
{
    ReaderInWindow page;
    auto& controller = page.reader.controller();
    std::string markdown;
    for (int i = 0; i < 6000; ++i)
        markdown += "## Part " + std::to_string(i) + "\n\n```cpp\nint x = " + std::to_string(i) + ";\n```\n\n";
    run(controller.present({ markdown, "code", docs / "code.md" }));
    ASSERT_TRUE(waitFor([&] { return page.renderedCurrent(); }));
    auto plain = run(controller.runInPage(R"(
        const plain = () => Array.from(document.querySelectorAll("#content pre > code")).filter(c => c.querySelector("span") === null).length;
        OstrelReader.setExportMode(true);
        return { after: plain(), blocks: document.querySelectorAll("#content pre > code").length };)"));
    EXPECT_EQ(plain["blocks"], 6000);
    EXPECT_EQ(plain["after"], 0);
}

// Where the page shows a heading: its top in the view, the view's height, and whether its group is laid out.
json headingInView(ReaderController& controller, const std::string& id)
{
    run(controller.untilDrawn());
    run(controller.untilDrawn());
    return run(controller.runInPage(R"(
        const heading = document.getElementById(id);
        return { top: heading.getBoundingClientRect().top, height: window.innerHeight,
                 laid: heading.closest(".block-group.unlaid") === null };)",
        json { { "id", id } }));
}

// A long document is laid out only near the view, in groups of blocks; what the page does with
// places holds for the blocks far from the view as for the near ones: a place is taken to and
// stays while the groups around it are laid out, find scrolls to a match far down, change marks
// reach a block in a group, and the end of the page is the end of the document.
// Parts far longer than the rest just above part 1600: heights no estimate gets right.
std::string groupedDocument()
{
    std::string markdown;
    for (int i = 0; i < 2500; ++i) {
        markdown += "## Part " + std::to_string(i) + "\n\nneedle" + std::to_string(i) + " with *words* over a line or two, ";
        markdown += std::string(i >= 1100 && i < 1590 ? 600 : i % 3 == 0 ? 240 : 40, 'w') + " and more.\n\n";
    }
    return markdown;
}

TEST_F(ReaderPage, ALongDocumentLaidOutOnlyNearTheViewKeepsEveryPlace)
{
    std::string markdown = groupedDocument();
    ASSERT_GT(markdown.size(), 128u * 1024u);
    run(reader.controller().present({ markdown, "grouped", docs / "grouped.md" }));
    ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
    auto expected = wholeRenderer().render(markdown, 0, ScriptRenderer::RawHTML::allow);
    expectShowsWhatTheWholeRenders(reader.controller(), markdown);

    auto groups = run(reader.controller().runInPage(R"(
        const groups = Array.from(document.querySelectorAll("#content > .block-group"));
        return { count: groups.length, unlaid: groups.filter(g => g.classList.contains("unlaid")).length,
                 firstLaid: groups.length > 0 && !groups[0].classList.contains("unlaid"),
                 startAtHeadings: groups.slice(1).every(g => /^H[1-6]$/.test(g.firstElementChild.tagName)) };)"));
    EXPECT_GT(groups["count"].get<int>(), 10);
    EXPECT_GT(groups["unlaid"].get<int>(), groups["count"].get<int>() / 2);
    EXPECT_TRUE(groups["firstLaid"].get<bool>());
    EXPECT_TRUE(groups["startAtHeadings"].get<bool>());

    // Down to a part far below, then back up over groups never laid out: each time the heading
    // stands at the top, and stays there once the groups around it are laid out.
    for (int part : { 2000, 900, 1600 }) {
        SCOPED_TRACE("part " + std::to_string(part));
        const auto& heading = expected.headings[static_cast<std::size_t>(part)];
        run(reader.controller().scroll({ heading.line, 0 }));
        auto shown = headingInView(reader.controller(), heading.id);
        EXPECT_TRUE(shown["laid"].get<bool>());
        EXPECT_NEAR(shown["top"].get<double>(), 0, 1);
        auto top = run(reader.controller().topAnchor());
        ASSERT_TRUE(top.has_value());
        EXPECT_EQ(top->line, heading.line);
        EXPECT_NEAR(top->offset, 0, 0.05);
    }

    // Scrolled up by hand from there, over groups not laid out yet: the heading moves down the view
    // by the scroll alone.
    const auto& read = expected.headings[1600];
    for (int step = 1; step <= 16; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        run(reader.controller().runInPage("window.scrollBy(0, -1500);"));
        EXPECT_NEAR(headingInView(reader.controller(), read.id)["top"].get<double>(), 1500 * step, 2);
    }

    auto found = run(reader.controller().find("needle2400 "));
    EXPECT_EQ(found, (FindResult { 1, 0 }));
    auto match = run(reader.controller().runInPage(R"(
        const rect = document.querySelector("mark.find-match.current").getBoundingClientRect();
        return rect.top >= 0 && rect.bottom <= window.innerHeight;)"));
    EXPECT_TRUE(match.get<bool>());
    run(reader.controller().clearFind());

    const int paragraph = expected.headings[2300].line + 2;
    EXPECT_EQ(run(reader.controller().markChanges({ { paragraph, paragraph + 1 } })), 1);
    auto marked = run(reader.controller().runInPage(R"(
        return Array.from(document.querySelectorAll(".changed-section"), e => Number(e.getAttribute("data-line")));)"));
    EXPECT_EQ(marked, json({ paragraph }));

    run(reader.controller().scroll({ 1000000, 0 }));
    run(reader.controller().untilDrawn());
    auto end = run(reader.controller().runInPage(R"(
        return document.documentElement.scrollHeight - (window.scrollY + window.innerHeight);)"));
    EXPECT_LT(end.get<double>(), 2);
}

// The front matter's table and the first block are as far apart as their margins collapsed give,
// in a short document and in a long one laid out in groups.
TEST_F(ReaderPage, TheFrontMatterStandsAsFarFromTheFirstBlockAsTheirMarginsGive)
{
    for (const char* first : { "# Document\n\nText.\n\n", "Just a paragraph.\n\n" }) {
        for (bool isLong : { false, true }) {
            SCOPED_TRACE(std::string(first) + (isLong ? " in a long document" : " in a short one"));
            // An update keeps the blocks it had: each case is a page's first document.
            ReaderInWindow page;
            auto& controller = page.reader.controller();
            std::string markdown = std::string("---\ntitle: Sample\n---\n") + first + (isLong ? groupedDocument() : "");
            run(controller.present({ markdown, "front", docs / "front.md" }));
            ASSERT_TRUE(waitFor([&] { return page.renderedCurrent(); }));
            run(controller.untilDrawn());
            auto gap = run(controller.runInPage(R"(
                const table = document.querySelector("#content > table.front-matter");
                let block = table.nextElementSibling;
                const grouped = block.classList.contains("block-group");
                if (grouped) block = block.firstElementChild;
                return { grouped, gap: block.getBoundingClientRect().top - table.getBoundingClientRect().bottom,
                         margins: Math.max(parseFloat(getComputedStyle(table).marginBottom),
                                           parseFloat(getComputedStyle(block).marginTop)) };)"));
            if (isLong) {
                EXPECT_TRUE(gap["grouped"].get<bool>());
            }
            EXPECT_NEAR(gap["gap"].get<double>(), gap["margins"].get<double>(), 0.5);
        }
    }
}

// Home and End, with Ctrl or without, take a long document laid out in groups to its very top and
// its very end, from a place in the middle and from the other end.
TEST_F(ReaderPage, HomeAndEndReachTheEndsOfALongDocumentLaidOutInGroups)
{
    std::string markdown = groupedDocument();
    run(reader.controller().present({ markdown, "grouped", docs / "grouped.md" }));
    ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
    auto expected = wholeRenderer().render(markdown, 0, ScriptRenderer::RawHTML::allow);
    struct Case {
        const char* key;
        bool ctrl;
        bool toEnd;
    } cases[] = { { "End", false, true }, { "Home", false, false }, { "End", true, true }, { "Home", true, false } };
    for (bool fromMiddle : { true, false }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.ctrl ? "Ctrl+" : "") + c.key + (fromMiddle ? " from the middle" : " from the other end"));
            if (fromMiddle)
                run(reader.controller().scroll({ expected.headings[1600].line, 0 }));
            run(reader.controller().untilDrawn());
            run(reader.controller().runInPage(R"(
                document.body.dispatchEvent(new KeyboardEvent("keydown", { key, ctrlKey, bubbles: true, cancelable: true }));)",
                json { { "key", c.key }, { "ctrlKey", c.ctrl } }));
            run(reader.controller().untilDrawn());
            run(reader.controller().untilDrawn());
            auto place = run(reader.controller().runInPage(R"(
                return { top: window.scrollY,
                         end: document.documentElement.scrollHeight - (window.scrollY + window.innerHeight) };)"));
            if (c.toEnd)
                EXPECT_LT(place["end"].get<double>(), 2);
            else
                EXPECT_EQ(place["top"].get<double>(), 0);
            if (c.toEnd) {
                auto last = headingInView(reader.controller(), expected.headings.back().id);
                EXPECT_TRUE(last["laid"].get<bool>());
                EXPECT_GE(last["top"].get<double>(), 0);
                EXPECT_LT(last["top"].get<double>(), last["height"].get<double>());
            } else {
                auto top = run(reader.controller().topAnchor());
                ASSERT_TRUE(top.has_value());
                EXPECT_EQ(top->line, 0);
            }
        }
    }
}

// Diagrams drawn after the reader went to a place are taller than their source: drawn above the
// view, they leave what it shows where it was, a heading below them or the page's end, in a short
// document and in a long one laid out in groups.
std::string diagramsAbove(int from, int count, bool grouped)
{
    std::string markdown;
    for (int i = 0; i < (grouped ? 2500 : from + count + 12); ++i) {
        markdown += "## Part " + std::to_string(i) + "\n\nneedle" + std::to_string(i) + " with *words* over a line or two, ";
        markdown += std::string(grouped && i % 3 == 0 ? 240 : 40, 'w') + " and more.\n\n";
        if (i >= from && i < from + count)
            markdown += "```mermaid\ngraph TD\n  A" + std::to_string(i) + "[Begin " + std::to_string(i) + "] --> B" + std::to_string(i)
                + "[Finish " + std::to_string(i) + "]\n```\n\n";
    }
    return markdown;
}

TEST_F(ReaderPage, DiagramsDrawnAboveTheViewLeaveWhatItShowsInPlace)
{
    struct Case {
        const char* name;
        bool grouped;
        bool toEnd;
    } cases[] = { { "short, a heading", false, false }, { "short, the end", false, true }, { "grouped, a heading", true, false },
        { "grouped, the end", true, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderInWindow page;
        auto& controller = page.reader.controller();
        auto appearance = ReaderAppearance::standard();
        appearance.enhanceDiagrams = false;
        run(controller.apply(appearance, ReaderAppearance::Theme::light));
        const int from = c.grouped ? (c.toEnd ? 2460 : 1560) : 4;
        const int count = c.toEnd ? 36 : 30;
        std::string markdown = diagramsAbove(from, count, c.grouped);
        ASSERT_EQ(markdown.size() >= 128u * 1024u, c.grouped);
        run(controller.present({ markdown, "diagrams", docs / "diagrams.md" }));
        ASSERT_TRUE(waitFor([&] { return page.renderedCurrent(); }));
        auto expected = wholeRenderer().render(markdown, 0, ScriptRenderer::RawHTML::allow);
        const auto& held = expected.headings[static_cast<std::size_t>(c.toEnd ? expected.headings.size() - 1 : from + count + 1)];
        run(controller.scroll({ c.toEnd ? 1000000 : held.line, 0 }));
        auto view = [&] {
            auto place = headingInView(controller, held.id);
            auto rest = run(controller.runInPage(R"(
                return { end: document.documentElement.scrollHeight - (window.scrollY + window.innerHeight),
                         height: document.documentElement.scrollHeight,
                         drawn: document.querySelectorAll("pre.mermaid svg").length };)"));
            place["end"] = rest["end"];
            place["pageHeight"] = rest["height"];
            place["drawn"] = rest["drawn"];
            return place;
        };
        auto before = view();
        auto anchored = run(controller.topAnchor());
        ASSERT_TRUE(anchored.has_value());
        ASSERT_EQ(before["drawn"].get<int>(), 0);
        if (c.toEnd)
            ASSERT_LT(before["end"].get<double>(), 2);
        else
            ASSERT_NEAR(before["top"].get<double>(), 0, 1);

        appearance.enhanceDiagrams = true;
        run(controller.apply(appearance, ReaderAppearance::Theme::light));
        ASSERT_TRUE(waitFor([&] {
            auto& settled = controller.lastDiagramsSettled();
            return settled && settled->count > 0;
        }));
        auto after = view();
        // The drawing made the page taller above the place: the case holds something.
        EXPECT_GT(after["drawn"].get<int>(), 0);
        EXPECT_GT(after["pageHeight"].get<double>(), before["pageHeight"].get<double>() + 200);
        EXPECT_NEAR(after["top"].get<double>(), before["top"].get<double>(), 2);
        if (c.toEnd) {
            EXPECT_LT(after["end"].get<double>(), 2);
        } else {
            auto top = run(controller.topAnchor());
            ASSERT_TRUE(top.has_value());
            EXPECT_EQ(top->line, anchored->line);
        }
    }
}

// End pressed while diagrams are drawn reaches the end, and the end stays in view as the drawings
// above it make the page taller.
TEST_F(ReaderPage, EndPressedWhileDiagramsAreDrawnStaysAtTheEnd)
{
    auto appearance = ReaderAppearance::standard();
    appearance.enhanceDiagrams = false;
    run(reader.controller().apply(appearance, ReaderAppearance::Theme::light));
    std::string markdown = diagramsAbove(0, 40, /*grouped=*/false);
    run(reader.controller().present({ markdown, "diagrams", docs / "diagrams.md" }));
    ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
    appearance.enhanceDiagrams = true;
    run(reader.controller().apply(appearance, ReaderAppearance::Theme::light));
    run(reader.controller().runInPage(R"(
        document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "End", bubbles: true, cancelable: true }));)"));
    ASSERT_TRUE(waitFor([&] {
        auto& settled = reader.controller().lastDiagramsSettled();
        return settled && settled->count > 0;
    }));
    run(reader.controller().untilDrawn());
    auto end = run(reader.controller().runInPage(R"(
        return { end: document.documentElement.scrollHeight - (window.scrollY + window.innerHeight),
                 drawn: document.querySelectorAll("pre.mermaid svg").length };)"));
    EXPECT_EQ(end["drawn"].get<int>(), 40);
    EXPECT_LT(end["end"].get<double>(), 2);
}

// The diagrams in the view are drawn before those above it: in the middle of a document, the first
// drawn are the ones there.
TEST_F(ReaderPage, TheDiagramsInViewAreDrawnFirst)
{
    auto appearance = ReaderAppearance::standard();
    appearance.enhanceDiagrams = false;
    run(reader.controller().apply(appearance, ReaderAppearance::Theme::light));
    const int count = 80;
    std::string markdown = diagramsAbove(0, count, /*grouped=*/false);
    run(reader.controller().present({ markdown, "diagrams", docs / "diagrams.md" }));
    ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
    auto expected = wholeRenderer().render(markdown, 0, ScriptRenderer::RawHTML::allow);
    const int read = 60;
    run(reader.controller().scroll({ expected.headings[read].line, 0 }));
    run(reader.controller().untilDrawn());
    appearance.enhanceDiagrams = true;
    run(reader.controller().apply(appearance, ReaderAppearance::Theme::light));
    json drawn;
    ASSERT_TRUE(waitFor([&] {
        drawn = run(reader.controller().runInPage(R"(
            return Array.from(document.querySelectorAll("#content pre.mermaid"), (pre, index) => [pre.querySelector("svg") !== null, index])
                .filter(([shown]) => shown).map(([, index]) => index);)"));
        return !drawn.empty();
    }));
    ASSERT_LT(drawn.size(), static_cast<std::size_t>(count));
    EXPECT_GE(drawn.front().get<int>(), read - 10) << drawn.dump();
    EXPECT_LE(drawn.front().get<int>(), read + 10) << drawn.dump();
    EXPECT_TRUE(waitFor([&] {
        auto& settled = reader.controller().lastDiagramsSettled();
        return settled && settled->count == count;
    }));
}

// When the page's renderer thread cannot start, or stops after a first piece, the page renders
// the document itself and shows the same.
TEST_F(ReaderPage, ALongDocumentStillShowsWhenItsRendererThreadFails)
{
    struct Case {
        const char* name;
        const char* standIn;
    } cases[] = {
        { "a worker that fails after its first piece", R"(
            window.Worker = function () {
              const fake = { terminate() {} };
              fake.postMessage = message => setTimeout(() => {
                window.fakeUsed = true;
                const block = { html: '<h1 data-line="0" id="title">Title</h1>\n', raw: false, rawTexts: [], map: [0, 1] };
                const heading = { level: 1, text: "Title", id: "title", line: 0 };
                fake.onmessage({ data: { job: message.job, piece: { blocks: [block], headings: [heading], headingSlugs: ["title"] } } });
                fake.onmessage({ data: { job: message.job, failed: "stopped" } });
              }, 0);
              return fake;
            };)" },
        { "a worker whose piece the page cannot read", R"(
            window.Worker = function () {
              const fake = { terminate() {} };
              fake.postMessage = message => setTimeout(() => {
                window.fakeUsed = true;
                fake.onmessage({ data: { job: message.job, piece: { blocks: 7, headings: [], headingSlugs: [] } } });
              }, 0);
              return fake;
            };)" },
        { "a worker whose script is missing", R"(
            const RealWorker = window.Worker;
            window.Worker = function () { window.fakeUsed = true; return new RealWorker("missing-worker.js"); };)" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page keeps the worker it made: each case gets a page of its own.
        ReaderInWindow page;
        auto& controller = page.reader.controller();
        run(controller.runInPage(c.standIn));
        std::string markdown = "# Title\n\n" + streamedDocument(true);
        run(controller.present({ markdown, "long", docs / "long.md" }));
        ASSERT_TRUE(waitFor([&] { return page.renderedCurrent(); }));

        auto shown = expectShowsWhatTheWholeRenders(controller, markdown);
        EXPECT_EQ(shown["link"], "https://example.com/reference");
        EXPECT_TRUE(run(controller.runInPage("return window.fakeUsed === true;")).get<bool>());
    }
}

TEST_F(ReaderPage, AnUpdateKeepsTheUnchangedBlocksWithTheirLinesMoved)
{
    std::string markdown = "# Top\n\nFirst paragraph.\n\n```mermaid\ngraph TD; A-->B;\n```\n\n## Middle\n\n"
                           "| A | B |\n|---|---|\n| 1 | 2 |\n\n```cpp\nint x = 1;\n```\n\n## Top\n\nLast paragraph.\n";
    run(reader.controller().present({ markdown, "doc", docs / "doc.md" }));
    ASSERT_TRUE(waitFor([&] { return renderedCurrent() && diagramsSettledCurrent(); }));
    run(reader.controller().runInPage(R"(
        const content = document.getElementById("content");
        content.querySelector("h2").kept = true;
        content.querySelector(".mermaid-block svg").kept = true;
        content.querySelector("p").kept = true;)"));

    struct Case {
        const char* name;
        std::string markdown;
        bool firstParagraphKept;
    } cases[] = {
        { "lines inserted above", "Inserted.\n\nAnd more.\n\n" + markdown, true },
        { "a heading that shifts later anchors", "# Top\n\n" + markdown, true },
        { "first paragraph edited", std::string(markdown).replace(markdown.find("First"), 5, "Edited\nover two lines"), false },
    };
    ScriptRenderer& renderer = wholeRenderer();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(reader.controller().present({ c.markdown, "doc", docs / "doc.md" }));
        ASSERT_TRUE(waitFor([&] { return renderedCurrent() && diagramsSettledCurrent(); }));
        EXPECT_EQ(reader.controller().lastDiagramsSettled()->count, 1);
        auto page = run(reader.controller().runInPage(R"(
            const content = document.getElementById("content");
            return {
              lines: Array.from(content.querySelectorAll("[data-line]"), e => Number(e.getAttribute("data-line"))),
              ids: Array.from(content.querySelectorAll("[id]"), e => e.id).filter(id => !id.startsWith("mermaid")),
              middleKept: content.querySelector("h2").kept === true,
              diagramKept: content.querySelector(".mermaid-block svg")?.kept === true,
              firstParagraphKept: Array.from(content.querySelectorAll("p")).some(p => p.kept === true),
              blocks: content.children.length,
            };)"));
        auto expected = renderer.render(c.markdown, 0, ScriptRenderer::RawHTML::allow);
        EXPECT_EQ(page["lines"].get<std::vector<int>>(), lineMarks(expected.html));
        std::vector<std::string> ids;
        for (auto& heading : expected.headings)
            ids.push_back(heading.id);
        EXPECT_EQ(page["ids"].get<std::vector<std::string>>(), ids);
        EXPECT_TRUE(page["middleKept"].get<bool>());
        EXPECT_TRUE(page["diagramKept"].get<bool>());
        EXPECT_EQ(page["firstParagraphKept"].get<bool>(), c.firstParagraphKept);
        EXPECT_EQ(reader.controller().headings(), expected.headings);
        int lastLine = lineMarks(expected.html).back();
        EXPECT_EQ(run(reader.controller().markChanges({ { lastLine, lastLine + 1 } })), 1);
    }
}

// An edit renders only the blocks around it (the page is asked to render less than the whole
// text), and the page then holds exactly what rendering the edited text anew gives: the same
// markup, lines and heading anchors. Edits the page cannot place soundly render the whole text.
// A diagram in the blocks an edit renders again shows drawn at once when its text is unchanged, with
// the drawing it had; one whose text changed shows its new drawing.
TEST_F(ReaderPage, AnEditBesideADiagramShowsItDrawnAtOnce)
{
    const std::string first = "```mermaid\ngraph TD; A-->B;\n```\n";
    const std::string second = "```mermaid\ngraph LR; C-->D;\n```\n";
    const std::string markdown = "# Diagrams\n\nIntro.\n\n" + first + "Between.\n\n" + second;
    run(reader.controller().present({ markdown, "doc", docs / "doc.md" }));
    ASSERT_TRUE(waitFor([&] { return renderedCurrent() && diagramsSettledCurrent(); }));
    auto diagrams = [&] {
        return run(reader.controller().runInPage(R"(
            return Array.from(document.querySelectorAll("#content pre.mermaid"), (pre, index) => {
              const svg = pre.querySelector("svg");
              const shown = { drawn: svg !== null, same: svg !== null && svg.drawnFirst === index, node: pre.firstShown === index };
              pre.firstShown = index;
              if (svg !== null && svg.drawnFirst === undefined) svg.drawnFirst = index;
              return shown;
            });)"));
    };
    ASSERT_TRUE(waitFor([&] {
        auto shown = diagrams();
        return shown.size() == 2 && shown[0]["drawn"] == true && shown[1]["drawn"] == true;
    }));
    diagrams();

    struct Case {
        const char* name;
        std::string markdown;
        std::size_t rebuilt;
        std::vector<bool> same;
    } cases[] = {
        { "typed after the last diagram", markdown + "\nTyped.\n", 1, { true, true } },
        { "typed between them", std::string(markdown).replace(markdown.find("Between."), 8, "Between, typed."), 0, { true, true } },
        { "the last diagram's text changed", std::string(markdown).replace(markdown.find("C-->D"), 5, "C-->E"), 1, { true, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(reader.controller().present({ c.markdown, "doc", docs / "doc.md" }));
        ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
        auto shown = diagrams();
        ASSERT_EQ(shown.size(), 2u);
        // The edit rendered this diagram's block again: its drawing, not the block, was kept.
        EXPECT_FALSE(shown[c.rebuilt]["node"].get<bool>());
        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE("diagram " + std::to_string(i));
            if (c.same[i]) {
                EXPECT_TRUE(shown[i]["drawn"].get<bool>());
                EXPECT_TRUE(shown[i]["same"].get<bool>());
            }
        }
        ASSERT_TRUE(waitFor([&] { return diagramsSettledCurrent(); }));
        ASSERT_TRUE(waitFor([&] {
            auto now = diagrams();
            return now[0]["drawn"] == true && now[1]["drawn"] == true;
        }));
        diagrams();
    }
}

TEST_F(ReaderPage, AnEditRendersOnlyTheBlocksAroundItAndShowsWhatAWholeRenderShows)
{
    const std::string base = "# Notes\n\nIntro with a [link][ref] and *emphasis*.\n\n- first item\n- second item\n  continued line\n\n"
                              "## Notes\n\n```js\nlet a = 1;\n```\n\n| A | B |\n|---|---|\n| 1 | 2 |\n\n> quoted\n> text\n\n"
                              "[ref]: https://example.com/ref\n\n## Notes\n\nPlain paragraph one.\n\nPlain paragraph two.\n\n"
                              "<div class=\"box\">raw</div>\n\nClosing paragraph.\n\nOne more paragraph.\n\nLast paragraph.\n"
                              "\nA caf\u00e9 and a \U0001F600 face.\n";
    auto replaced = [&](std::string_view what, std::string_view with) {
        std::string text = base;
        auto at = text.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        return at == std::string::npos ? text : text.replace(at, what.size(), with);
    };
    struct Case {
        const char* name;
        std::string markdown;
        bool partial;
    } cases[] = {
        { "a word typed in a list item", replaced("second item", "second longer item"), true },
        { "an item added to the list", replaced("  continued line\n", "  continued line\n- third item\n"), true },
        { "a line typed in the code fence", replaced("let a = 1;\n", "let a = 1;\nlet b = 2;\n"), true },
        { "a row added to the table", replaced("| 1 | 2 |\n", "| 1 | 2 |\n| 3 | 4 |\n"), true },
        { "a line typed in the quote", replaced("> quoted\n", "> quoted more\n"), true },
        { "a heading inserted that renumbers the later anchors", replaced("```js", "## Notes\n\n```js"), true },
        { "a heading removed", replaced("## Notes\n\n```js", "```js"), true },
        { "text inserted at the start", "New first line.\n\n" + base, true },
        { "the first heading deleted", base.substr(std::string_view("# Notes\n\n").size()), true },
        { "text appended at the end", base + "\nAppended paragraph.\n", true },
        { "the last paragraph deleted", replaced("\n\nLast paragraph.\n", "\n"), true },
        { "two paragraphs joined", replaced("one.\n\nPlain", "one.\nPlain"), true },
        { "a paragraph made a heading by an underline", replaced("one.\n", "one.\n---\n"), true },
        { "a fence opened that runs over the raw HTML", replaced("Plain paragraph one.", "```\nPlain paragraph one."), false },
        { "a link reference defined", replaced("> text\n", "> text\n\n[new]: https://example.com/new\n"), false },
        { "a link reference redefined", replaced("example.com/ref", "example.com/other"), false },
        { "a paragraph continued into a link reference", replaced("> text\n\n[ref]", "> text\n[ref]"), false },
        { "the raw HTML edited", replaced(">raw<", ">raw box<"), false },
        { "a lone carriage return", replaced("Plain paragraph one.", "Plain\rparagraph one."), false },
        { "an accent changed", replaced("caf\u00e9", "caf\u00e8"), true },
        { "a face changed and a word typed after it", replaced("\U0001F600 face", "\U0001F601 round face"), true },
    };
    ScriptRenderer& renderer = wholeRenderer();
    auto content = [&] { return run(reader.controller().runInPage("return document.getElementById('content').innerHTML;")).get<std::string>(); };
    int round = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string identity = "doc" + std::to_string(++round);
        run(reader.controller().present({ base, identity, docs / "doc.md" }));
        run(reader.controller().runInPage(R"(
            if (!window.renderedLengths) {
              const whole = OstrelRender;
              OstrelRender = Object.freeze(Object.assign({}, whole, {
                render: function (markdown, options) {
                  window.renderedLengths.push(String(markdown).length);
                  return whole.render(markdown, options);
                },
              }));
            }
            window.renderedLengths = [];)"));
        run(reader.controller().present({ c.markdown, identity, docs / "doc.md" }));
        ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
        auto lengths = run(reader.controller().runInPage("return window.renderedLengths;")).get<std::vector<std::size_t>>();
        const auto updated = content();
        const auto updatedHeadings = reader.controller().headings();
        ASSERT_FALSE(lengths.empty());
        // The page counts UTF-16 units.
        std::size_t pageLength = 0;
        for (unsigned char byte : c.markdown)
            pageLength += ((byte & 0xC0) != 0x80) + (byte >= 0xF0);
        if (c.partial)
            EXPECT_LT(*std::max_element(lengths.begin(), lengths.end()), pageLength);
        else
            EXPECT_EQ(lengths.back(), pageLength);

        // The same text shown on a page that holds nothing to reuse.
        run(reader.controller().present({ "", "blank" + identity, docs / "doc.md" }));
        run(reader.controller().present({ c.markdown, "anew" + identity, docs / "doc.md" }));
        ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
        EXPECT_EQ(updated, content());
        auto expected = renderer.render(c.markdown, 0, ScriptRenderer::RawHTML::allow);
        EXPECT_EQ(updatedHeadings, expected.headings);
        EXPECT_EQ(reader.controller().headings(), expected.headings);
    }
}

TEST_F(ReaderPage, RawHtmlAcrossBlocksShowsAsParsedWholeAndTheRendererOutputIsKept)
{
    std::string markdown = "<div align=\"center\">\n\n**centred**\n\n</div>\n\n- [ ] open task\n- [x] done task\n\n"
                           "# Links\n\n[relative](#links) and <kbd>Ctrl</kbd>\n";
    run(reader.controller().present({ markdown, "doc", docs / "doc.md" }));
    auto page = run(reader.controller().runInPage(R"(
        const content = document.getElementById("content");
        return {
          centred: content.querySelector("div[align=center] > p > strong")?.textContent ?? "",
          boxes: Array.from(content.querySelectorAll("li.task-list-item > input[type=checkbox]"), e => e.checked),
          heading: content.querySelector("h1")?.id ?? "",
          key: content.querySelector("p > kbd")?.textContent ?? "",
        };)"));
    EXPECT_EQ(page["centred"], "centred");
    EXPECT_EQ(page["boxes"], json::array({ false, true }));
    EXPECT_EQ(page["heading"], "links");
    EXPECT_EQ(page["key"], "Ctrl");

    // Many short runs of raw HTML between plain blocks.
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "<kbd>k" + std::to_string(i) + "</kbd>\n\nplain " + std::to_string(i) + "\n\n";
    run(reader.controller().present({ many, "many", docs / "many.md" }));
    auto keys = run(reader.controller().runInPage(R"(
        const content = document.getElementById("content");
        return {
          keys: content.querySelectorAll("p > kbd").length,
          lines: Array.from(content.querySelectorAll("[data-line]"), e => Number(e.getAttribute("data-line"))),
        };)"));
    EXPECT_EQ(keys["keys"], 100);
    EXPECT_EQ(keys["lines"].get<std::vector<int>>(), lineMarks(wholeRenderer().render(many, 0, ScriptRenderer::RawHTML::allow).html));
}

// The web view's visible pixels as the window draws them, looked up by CSS pixel. Taken from the
// widget through the window's renderer rather than asked of the page: the page's own snapshot is
// painted afresh, without the layers scrolling boxes and kept cells are composited into.
class ViewPixels {
public:
    explicit ViewPixels(GtkWidget* view)
    {
        int width = gtk_widget_get_width(view);
        int height = gtk_widget_get_height(view);
        GskRenderer* renderer = gtk_widget_get_native(view) ? gtk_native_get_renderer(gtk_widget_get_native(view)) : nullptr;
        if (width <= 0 || height <= 0 || renderer == nullptr)
            return;
        GdkPaintable* paintable = gtk_widget_paintable_new(view);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, width, height);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        g_object_unref(paintable);
        if (node == nullptr)
            return;
        graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &area);
        gsk_render_node_unref(node);
        if (texture == nullptr)
            return;
        m_width = gdk_texture_get_width(texture);
        m_height = gdk_texture_get_height(texture);
        m_bytes.resize(static_cast<std::size_t>(m_width) * m_height * 4);
        gdk_texture_download(texture, m_bytes.data(), static_cast<std::size_t>(m_width) * 4);
        m_scale = static_cast<double>(m_width) / width;
        g_object_unref(texture);
    }

    bool taken() const { return m_width > 0; }

    // The colour drawn at (x, y) in CSS pixels as "rgb(r, g, b)", as getComputedStyle writes it.
    std::string colourAt(double x, double y) const
    {
        int column = static_cast<int>(x * m_scale);
        int row = static_cast<int>(y * m_scale);
        if (column < 0 || row < 0 || column >= m_width || row >= m_height)
            return "outside";
        // GDK's default download order on this little-endian machine: blue, green, red, alpha.
        const unsigned char* pixel = &m_bytes[(static_cast<std::size_t>(row) * m_width + column) * 4];
        return "rgb(" + std::to_string(pixel[2]) + ", " + std::to_string(pixel[1]) + ", " + std::to_string(pixel[0]) + ")";
    }

    // Whether `colour` is drawn at (x, y) or one pixel either side of it across a line running
    // horizontally or vertically through that point.
    bool drawsNear(const std::string& colour, double x, double y, bool horizontalLine) const
    {
        for (int step = -1; step <= 1; ++step) {
            double atX = horizontalLine ? x : x + step;
            double atY = horizontalLine ? y + step : y;
            if (colourAt(atX, atY) == colour)
                return true;
        }
        return false;
    }

    // Whether a line nearer `colour` than `background` is drawn at (x, y) or one pixel either side of
    // it: a scrolled layer resting between device pixels draws its one-pixel lines blended.
    bool linesNear(const std::string& colour, const std::string& background, double x, double y, bool horizontalLine) const
    {
        auto channels = [](const std::string& rgb) {
            std::array<int, 3> values {};
            std::sscanf(rgb.c_str(), "rgb(%d, %d, %d)", &values[0], &values[1], &values[2]);
            return values;
        };
        auto distance = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
            return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
        };
        auto line = channels(colour);
        auto page = channels(background);
        for (int step = -1; step <= 1; ++step) {
            std::string drawn = colourAt(horizontalLine ? x : x + step, horizontalLine ? y + step : y);
            if (drawn != "outside" && distance(channels(drawn), line) < distance(channels(drawn), page))
                return true;
        }
        return false;
    }

private:
    int m_width = 0;
    int m_height = 0;
    double m_scale = 1;
    std::vector<unsigned char> m_bytes;
};

// Kept headers stay at the top of their table's scrolling box as it scrolls down, with wide tables
// expanded or not; a wide table that is not expanded scrolls sideways in that box to its last column.
// The kept cells cover what scrolls beneath them to their edges and keep their borders, light and dark.
TEST_F(ReaderPage, ATableScrollsInItsBoxWithItsHeaderKeptInView)
{
    // The first table's first column is narrow and stays in view as it scrolls sideways; the
    // second's is wider than a third of its box and scrolls away with the rest.
    auto table = [](const std::string& firstCell, int rows) {
        std::string header = "| First |";
        std::string rule = "|---|";
        std::string row = "| " + firstCell + " |";
        for (int column = 0; column < 30; ++column) {
            header += " Column" + std::to_string(column) + " |";
            rule += "---|";
            row += " value" + std::to_string(column) + " |";
        }
        std::string markdown = header + "\n" + rule + "\n";
        for (int i = 0; i < rows; ++i)
            markdown += row + "\n";
        return markdown;
    };
    std::string markdown = "# Tables\n\n" + table("cell", 200) + "\n" + table(std::string(40, 'w') + " " + std::string(40, 'w'), 200)
        + "\n" + table("cell", 5) + "\n";
    int shown = 0;
    for (bool expand : { true, false }) {
        // Light with wide tables expanded, dark without.
        auto appearance = ReaderAppearance::standard();
        appearance.expandWideTables = expand;
        appearance.freezeTableHeaders = true;
        appearance.theme = expand ? ReaderAppearance::Theme::light : ReaderAppearance::Theme::dark;
        run(reader.controller().apply(appearance, appearance.theme));
        run(reader.controller().present({ markdown, "tables" + std::to_string(shown++), docs / "tables.md" }));
        ASSERT_TRUE(waitFor([&] {
            return renderedCurrent()
                && run(reader.controller().runInPage("return document.querySelector('.keeps-first-column') !== null")).get<bool>();
        })) << "expanded: " << expand;
        // Along each edge of the kept header row and the kept first column, the kept cells are what
        // is at every pixel, not the rows scrolled beneath them.
        auto placed = run(reader.controller().runInPage(R"(
            const [box, wide] = document.querySelectorAll('#content .table-scroll');
            const heads = box.querySelectorAll('th');
            for (const each of [box, wide]) { each.scrollTop = 400; each.scrollLeft = 100000; }
            const top = box.getBoundingClientRect();
            const firstCell = (of) => of.querySelector('tbody td').getBoundingClientRect().left - of.getBoundingClientRect().left;
            const corner = heads[0].getBoundingClientRect();
            const column = [...box.querySelectorAll('tbody tr > :first-child')].map(each => each.getBoundingClientRect())
                .filter(each => each.top >= corner.bottom);
            const misses = [];
            // The cell at a point; the box's own overlay scroll bar, drawn above its right edge, is skipped.
            const cellAt = (x, y, kept, edge) => {
                const at = document.elementFromPoint(x, y);
                if (at === box) return;
                const cell = at && at.closest('th, td');
                if (!kept(cell)) misses.push(edge + ' at ' + Math.round(x) + ',' + Math.round(y) + ': ' + (cell ? cell.textContent : at && at.tagName));
            };
            const header = (cell) => cell !== null && cell.parentElement.parentElement.tagName === 'THEAD';
            const inFirstColumn = (cell) => cell !== null && cell.cellIndex === 0;
            const right = Math.min(top.left + box.clientWidth, heads[heads.length - 1].getBoundingClientRect().right);
            const bottom = Math.min(top.top + box.clientHeight, window.innerHeight);
            for (let x = top.left + 0.5; x < right; x += 5) {
                cellAt(x, top.top + 0.5, header, 'header top');
                cellAt(x, corner.bottom - 0.5, header, 'header bottom');
            }
            for (let y = corner.bottom + 0.5; y < bottom; y += 5) {
                cellAt(top.left + 0.5, y, inFirstColumn, 'first column left');
                cellAt(corner.right - 0.5, y, inFirstColumn, 'first column right');
            }
            const middle = heads[heads.length - 2].getBoundingClientRect();
            return { scrolledDown: box.scrollTop, headerOffset: heads[0].getBoundingClientRect().top - top.top,
                     lastColumnPastTheBox: heads[heads.length - 1].getBoundingClientRect().right - top.right,
                     cornerOffset: heads[0].getBoundingClientRect().left - top.left,
                     firstCellOffset: firstCell(box), wideFirstCellOffset: firstCell(wide),
                     wideKept: wide.classList.contains('keeps-first-column'), misses,
                     border: getComputedStyle(heads[0]).borderTopColor,
                     top: top.top, left: top.left, headerBottom: corner.bottom, columnRight: corner.right,
                     headerMiddleX: (middle.left + middle.right) / 2, headerMiddleY: (corner.top + corner.bottom) / 2,
                     rowMiddleY: column.length > 0 ? (column[0].top + column[0].bottom) / 2 : -1 };)"));
        EXPECT_GT(placed["scrolledDown"].get<double>(), 0) << "expanded: " << expand;
        EXPECT_NEAR(placed["headerOffset"].get<double>(), 0, 1) << "expanded: " << expand;
        EXPECT_NEAR(placed["cornerOffset"].get<double>(), 0, 1) << "expanded: " << expand;
        EXPECT_NEAR(placed["firstCellOffset"].get<double>(), 0, 1) << "expanded: " << expand;
        EXPECT_FALSE(placed["wideKept"].get<bool>()) << "expanded: " << expand;
        EXPECT_LT(placed["wideFirstCellOffset"].get<double>(), -100) << "expanded: " << expand;
        if (!expand) {
            EXPECT_LE(placed["lastColumnPastTheBox"].get<double>(), 1) << "the last column was not reached";
        }
        EXPECT_EQ(placed["misses"], json::array()) << "expanded: " << expand;

        // The kept cells draw their own borders on every side, so these stay with them as the rows
        // scroll beneath.
        // The window's frame lags the page's scrolling: the edges are read from the first frame that
        // draws them all, or the last one taken when none does.
        auto border = placed["border"].get<std::string>();
        auto at = [&](const char* name) { return placed[name].get<double>(); };
        ASSERT_GT(at("rowMiddleY"), at("headerBottom"));
        struct Edge {
            const char* name;
            double x, y;
            bool horizontal;
        };
        const std::vector<Edge> edges {
            { "header top", at("headerMiddleX"), at("top"), true },
            { "header bottom", at("headerMiddleX"), at("headerBottom") - 1, true },
            { "corner's right", at("columnRight") - 1, at("headerMiddleY"), false },
            { "first column left", at("left"), at("rowMiddleY"), false },
            { "first column right", at("columnRight") - 1, at("rowMiddleY"), false },
        };
        std::optional<ViewPixels> pixels;
        waitFor([&] {
            pixels.emplace(reader.widget());
            return pixels->taken() && std::all_of(edges.begin(), edges.end(), [&](const Edge& edge) {
                return pixels->drawsNear(border, edge.x, edge.y, edge.horizontal);
            });
        });
        ASSERT_TRUE(pixels->taken());
        for (const Edge& edge : edges) {
            EXPECT_TRUE(pixels->drawsNear(border, edge.x, edge.y, edge.horizontal))
                << edge.name << " border missing, expanded: " << expand << ", drawn " << pixels->colourAt(edge.x, edge.y)
                << " where " << border << " was to be";
        }

        // Where the table ends it is closed by its lines: along the long table's last row and last
        // column scrolled to its far corner, and under the last row of a short one that only scrolls
        // sideways.
        struct End {
            const char* name;
            const char* scrolling;
        };
        for (const End& end : std::initializer_list<End> {
                 { "long table's far corner",
                   "const box = boxes[0]; box.scrollTop = 100000; box.scrollLeft = 100000; box.scrollIntoView({ block: 'center' });" },
                 { "short table", "const box = boxes[2]; box.scrollTop = 0; box.scrollLeft = 0; box.scrollIntoView({ block: 'center' });" },
             }) {
            auto ends = run(reader.controller().runInPage(std::string("const boxes = document.querySelectorAll('#content .table-scroll');")
                + end.scrolling + R"(
                await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
                const area = box.getBoundingClientRect();
                const kept = box.querySelector('tr > :first-child').getBoundingClientRect();
                const last = [...box.querySelectorAll('tbody tr:last-child > *')].map(each => each.getBoundingClientRect());
                const shown = last.filter(each => each.left >= kept.right && each.right <= area.left + box.clientWidth);
                const under = shown[Math.floor(shown.length / 2)];
                const corner = last[last.length - 1];
                const head = box.querySelector('th').getBoundingClientRect();
                return { background: getComputedStyle(document.body).backgroundColor,
                         raised: getComputedStyle(box.querySelector('th')).backgroundColor,
                         headY: head.top + 3, aboveTop: area.top - 3, scrolledToEnd: box.scrollLeft + box.clientWidth >= box.scrollWidth - 1,
                         shown: shown.length, viewBottom: window.innerHeight,
                         underX: (under.left + under.right) / 2, bottom: under.bottom,
                         cornerRight: corner.right, cornerMiddleY: (corner.top + corner.bottom) / 2 };)"));
            ASSERT_GT(ends["shown"].get<int>(), 0) << end.name << ", expanded: " << expand;
            ASSERT_LT(ends["bottom"].get<double>(), ends["viewBottom"].get<double>()) << end.name << ", expanded: " << expand;
            auto of = [&](const char* name) { return ends[name].get<double>(); };
            auto background = ends["background"].get<std::string>();
            // The window's frame lags the page's scrolling: it is read once the table's header band is
            // drawn where the page now has it, with the page beneath just above the table.
            std::optional<ViewPixels> shown;
            ASSERT_TRUE(waitFor([&] {
                ViewPixels frame(reader.widget());
                if (!frame.taken() || frame.colourAt(of("underX"), of("headY")) != ends["raised"].get<std::string>()
                    || frame.colourAt(of("underX"), of("aboveTop")) != background)
                    return false;
                shown = frame;
                return true;
            })) << end.name << ": the window never drew the scrolled table, expanded: " << expand;
            const ViewPixels& drawn = *shown;
            std::vector<Edge> lines { { "last row's bottom", of("underX"), of("bottom") - 1, true } };
            if (ends["scrolledToEnd"].get<bool>())
                lines.push_back({ "last column's right", of("cornerRight") - 1, of("cornerMiddleY"), false });
            for (const Edge& edge : lines) {
                EXPECT_TRUE(drawn.linesNear(border, background, edge.x, edge.y, edge.horizontal))
                    << end.name << ": " << edge.name << " border missing, expanded: " << expand << ", drawn "
                    << drawn.colourAt(edge.x, edge.y) << " at " << edge.x << "," << edge.y << " where " << border << " was to be";
            }
        }
    }
}

TEST_F(ReaderPage, FollowsTheStyleManagersColourSchemeUnlessTheThemeIsExplicit)
{
    SystemSchemeReaderView view(reader.controller());
    AdwStyleManager* manager = adw_style_manager_get_default();
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_FORCE_LIGHT);
    auto looks = [&] {
        return run(reader.controller().runInPage(
            "return document.documentElement.getAttribute('data-theme') + ' ' + getComputedStyle(document.body).backgroundColor"));
    };
    auto becomes = [&](const std::string& expected) {
        std::string seen;
        bool reached = waitFor([&] {
            seen = looks().get<std::string>();
            return seen == expected;
        });
        EXPECT_TRUE(reached) << "page looks " << seen;
    };
    const std::string light = "light rgb(255, 255, 255)";
    const std::string dark = "dark rgb(28, 29, 32)";

    ReaderView::Inputs inputs;
    inputs.document = { "# Scheme\n\nText.\n", "doc", docs / "doc.md" };
    view.appear(inputs);
    becomes(light);
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_FORCE_DARK);
    EXPECT_TRUE(view.isDark());
    becomes(dark);
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_FORCE_LIGHT);
    becomes(light);

    inputs.appearance.theme = ReaderAppearance::Theme::light;
    view.update(inputs);
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_FORCE_DARK);
    becomes(light);
    inputs.appearance.theme = ReaderAppearance::Theme::dark;
    view.update(inputs);
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_FORCE_LIGHT);
    becomes(dark);
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_DEFAULT);
}

// The page loaded again while the one before was still being readied (here by switching remote
// images twice): the reader is ready only once the new page shows the document, with the
// reading position it was to come back to.
TEST_F(ReaderPage, ALoadThatCutsTheReadyHandlingShortLeavesReadinessAndThePositionToTheNewPage)
{
    std::string markdown = streamedDocument(/*withReference=*/true);
    run(reader.controller().present({ markdown, "long", docs / "long.md" }));
    ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
    run(reader.controller().scroll({ 3000, 0 }));
    auto before = run(reader.controller().topAnchor());
    ASSERT_TRUE(before.has_value());
    reader.controller().handle(json { { "type", "anchor" }, { "line", before->line }, { "offset", before->offset } }.dump());

    int shown = reader.controller().sequence();
    bool allowed = reader.controller().remoteImagesAllowed();
    reader.controller().setRemoteImagesAllowed(!allowed);
    // The new page said it was ready and is being given the document again.
    ASSERT_TRUE(waitFor([&] { return reader.controller().sequence() > shown && !reader.controller().isReady(); }));
    reader.controller().setRemoteImagesAllowed(allowed);

    bool waited = false;
    startDetached(reader.controller().waitUntilReady(), [&](auto) { waited = true; });
    ASSERT_TRUE(waitFor([&] { return waited; }));
    EXPECT_TRUE(reader.controller().isReady());
    auto after = run(reader.controller().topAnchor());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->line, before->line);
    // Find goes to the first match: asked last.
    EXPECT_EQ(run(reader.controller().find("needle")), (FindResult { 1400, 0 }));
}

TEST_F(ReaderPage, AKilledWebProcessReloadsThePageAndRestoresTheAnchor)
{
    run(reader.controller().present({ longDocument(), "doc", docs / "doc.md" }));
    // A diagram drawn after the scroll moves the lines below it, and the page reports that later anchor.
    ASSERT_TRUE(waitFor([&] { return diagramsSettledCurrent(); }));
    run(reader.controller().scroll({ 70, 0 }));
    auto before = run(reader.controller().topAnchor());
    ASSERT_TRUE(before.has_value());
    reader.controller().handle(json { { "type", "anchor" }, { "line", before->line }, { "offset", before->offset } }.dump());

    auto processes = webProcesses();
    ASSERT_FALSE(processes.empty());
    for (pid_t pid : processes)
        ::kill(pid, SIGKILL);
    ASSERT_TRUE(waitFor([&] { return reader.controller().recoveries() == 1; }));
    ASSERT_TRUE(waitFor([&] { return reader.controller().isReady() && diagramsSettledCurrent(); }));
    // The diagram drawn again after the reload moves the lines below it; the position follows.
    std::optional<ReaderAnchor> after;
    EXPECT_TRUE(waitFor([&] {
        after = run(reader.controller().topAnchor());
        return after && after->line == before->line;
    }));
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->line, before->line);
}

// A web process that gets no processor time (stopped here) never says that the page is ready:
// each load is given up after its minute and tried again, a little later each time, and after
// the last try the reader says that the page failed. With the process running again, a retry
// shows the document given meanwhile.
TEST(ReaderWebView, APageThatNeverSaysItIsReadyIsLoadedAgainThenFailsUntilRetried)
{
    GtkStarted gtkStarted;
    VirtualClock clock;
    ReaderWebView reader(ReaderAppearance::standard(), clock);
    GtkWidget* window = presentInWindow(reader.widget());
    auto& controller = reader.controller();
    std::vector<ReaderEvent> events;
    controller.onEvent = [&](const ReaderEvent& event) { events.push_back(event); };
    ASSERT_TRUE(waitFor([&] { return controller.isReady(); }));

    auto processes = webProcesses();
    ASSERT_FALSE(processes.empty());
    for (pid_t pid : processes)
        ::kill(pid, SIGSTOP);
    // Switching remote images loads the page again, in the stopped process.
    controller.setRemoteImagesAllowed(!controller.remoteImagesAllowed());
    run(controller.present({ "# Stalled\n\nThe lark sings at dawn.\n", "doc", std::nullopt }));
    for (int failures = 1; failures <= ReaderController::pageLoadTries; ++failures) {
        EXPECT_FALSE(controller.pageFailed());
        clock.advance(ReaderController::pageLoadTimeout);
        clock.advance(ReaderController::reloadDelay(failures));
    }
    EXPECT_TRUE(controller.pageFailed());
    EXPECT_FALSE(controller.isReady());
    EXPECT_EQ(events.back(), ReaderEvent { ReaderEvent::PageFailed {} });

    for (pid_t pid : processes)
        ::kill(pid, SIGCONT);
    controller.retryPage();
    ASSERT_TRUE(waitFor([&] { return controller.isReady() && controller.lastRenderedSequence() == controller.sequence(); }));
    EXPECT_FALSE(controller.pageFailed());
    auto text = run(controller.runInPage("return document.body.innerText"));
    ASSERT_TRUE(text.is_string());
    EXPECT_NE(text.get<std::string>().find("The lark sings at dawn."), std::string::npos);
    gtk_window_destroy(GTK_WINDOW(window));
}

// A web process that grows past its memory limit (here far below what any page takes) would do
// so again drawing the same document, each time with all the machine's memory: the reader says at
// once that the page failed, loads nothing more by itself, and loads again only when retried.
TEST(ReaderWebView, APageWhoseProcessOutgrowsItsMemoryLimitFailsAtOnceUntilRetried)
{
    GtkStarted gtkStarted;
    VirtualClock clock;
    // Looked at every second rather than every 30 s: the reader's handling of the end is the same.
    PageWebView::setProcessMemoryLimit(1, std::chrono::seconds(1));
    ReaderWebView reader(ReaderAppearance::standard(), clock);
    PageWebView::setProcessMemoryLimit(0);
    GtkWidget* window = presentInWindow(reader.widget());
    auto& controller = reader.controller();
    std::vector<ReaderEvent> events;
    controller.onEvent = [&](const ReaderEvent& event) { events.push_back(event); };
    startDetached(controller.present({ "# Large\n\nThe lark sings at dawn.\n", "doc", std::nullopt }), [](auto) { });

    constexpr auto looked = std::chrono::seconds(100);
    ASSERT_TRUE(testing::iterateMainLoopUntil([&] { return controller.pageFailed(); }, looked));
    EXPECT_EQ(controller.recoveries(), 1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), ReaderEvent { ReaderEvent::PageFailed {} });
    // No load waits on the clock either.
    clock.advance(ReaderController::pageLoadTimeout);
    clock.advance(ReaderController::reloadDelay(ReaderController::pageLoadTries));
    MainLoop::runPending();
    EXPECT_TRUE(controller.pageFailed());
    EXPECT_EQ(controller.recoveries(), 1);

    controller.retryPage();
    EXPECT_FALSE(controller.pageFailed());
    ASSERT_TRUE(testing::iterateMainLoopUntil([&] { return controller.pageFailed(); }, looked));
    EXPECT_EQ(controller.recoveries(), 2);
    gtk_window_destroy(GTK_WINDOW(window));
}


// A document shown a stretch at a time keeps a scroll bar for the whole of it: the bar dragged to
// a place on its track shows that place of the document (the end at the bottom), and the view
// stays there once the stretch has come to it. The limits are lowered so that a short document
// is shown in stretches as one of tens of megabytes is.
TEST_F(ReaderPage, AScrollBarDraggedOverADocumentShownInStretchesShowsThatPlaceAndStays)
{
    constexpr int parts = 20000;
    std::string markdown = "# Big\n\n";
    for (int i = 0; i < parts; ++i)
        markdown += "## Part " + std::to_string(i) + "\n\nx\n\n";
    run(reader.controller().runInPage("OstrelReader.setStretchLimits({ tall: 1 << 18, stretch: 1 << 15, edge: 1 << 13, page: 1 << 19 })"));
    run(reader.controller().present({ markdown, "big", docs / "big.md" }));
    ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
    auto laid = run(reader.controller().runInPage(R"(
        return { away: document.querySelectorAll("#content > .away-below").length,
                 height: document.documentElement.scrollHeight };)"));
    ASSERT_GT(laid["away"].get<int>(), 0) << "the document is not shown in stretches";

    // The thumb taken in steps, a frame each, as a drag moves it, then let go; the part at the
    // top of the view, and the thumb's place, once the page has settled and again a while later.
    auto drag = [&](double to) {
        return run(reader.controller().runInPage(R"(
            const frame = () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
            const track = () => document.documentElement.scrollHeight - window.innerHeight;
            const from = window.scrollY;
            for (let step = 1; step <= 15; step++) {
                window.scrollTo(0, from + (to * track() - from) * step / 15);
                await frame();
            }
            const look = async () => {
                const line = (await OstrelReader.topAnchor()).line;
                const last = [...document.querySelectorAll("#content h2")].pop().getBoundingClientRect();
                return { part: (line - 2) / 4, thumb: window.scrollY / track(), y: window.scrollY,
                         lastShown: last.height > 0 && last.top >= 0 && last.bottom <= window.innerHeight,
                         height: document.documentElement.scrollHeight };
            };
            await frame();
            const settled = await look();
            await new Promise(r => setTimeout(r, 400));
            for (let i = 0; i < 10; i++) await frame();
            return { settled, later: await look() };)",
            json { { "to", to } }));
    };
    struct Case {
        const char* name;
        double to;
        int part;
    } cases[] = {
        { "to the bottom", 1, parts - 1 },
        { "to the middle", 0.5, parts / 2 },
        { "to a quarter", 0.25, parts / 4 },
        { "to nine tenths", 0.9, parts * 9 / 10 },
        { "to the top", 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto seen = drag(c.to);
        const auto& settled = seen["settled"];
        const auto& later = seen["later"];
        if (c.to == 1) {
            EXPECT_TRUE(settled["lastShown"].get<bool>()) << seen.dump();
        } else {
            EXPECT_NEAR(settled["part"].get<double>(), c.part, parts * 0.04) << seen.dump();
        }
        EXPECT_NEAR(settled["thumb"].get<double>(), c.to, 0.03) << seen.dump();
        EXPECT_EQ(later["part"], settled["part"]) << seen.dump();
        EXPECT_EQ(later["y"], settled["y"]) << seen.dump();
        EXPECT_LT(later["height"].get<double>(), 1 << 20) << seen.dump();
    }
}


// The page engine places nothing lower than 2^25 px down: what would lie further is piled at
// that height, so a document laid out taller (about 36 MB of prose in a reader beside the editor)
// could not be read past it. Its end and its far parts must still be shown when gone to.
TEST_F(ReaderPage, ADocumentTallerThanThePageEngineLaysOutIsShownAtItsEndAndFarParts)
{
    // A part lays out about 114 px tall in the tests' window: 360,000 stand a fifth above the
    // limit (41 M px), checked below. Each part more costs the page and the controller alike.
    constexpr int parts = 360000;
    // The parts from `from` to before `to` named otherwise.
    auto document = [&](int from, int to) {
        std::string markdown = "# Big\n\n";
        markdown.reserve(parts * 24);
        for (int i = 0; i < parts; ++i)
            markdown += (i >= from && i < to ? "## Piece " : "## Part ") + std::to_string(i) + "\n\nx\n\n";
        return markdown;
    };
    run(reader.controller().present({ document(0, 0), "big", docs / "big.md" }));
    ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
    auto first = run(reader.controller().runInPage(R"(
        const heading = document.querySelectorAll("#content h2")[1000];
        return heading.getBoundingClientRect().top + window.scrollY;)"));
    ASSERT_GT(first.get<double>() / 1000 * parts, 1 << 25) << "the document is not taller than the engine's limit";

    int lastLine = 2 + 4 * (parts - 1);
    // At the page's end the view's top stands some parts above the last.
    struct Case {
        const char* name;
        int line;
        int slack;
    } cases[] = {
        { "the last part", lastLine, 4 * 30 },
        { "a part far down", 2 + 4 * (parts - 100), 4 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(reader.controller().scroll({ c.line, 0 }));
        auto shown = run(reader.controller().runInPage(R"(
            const target = document.querySelector(`#content [data-line="${line}"]`);
            const rect = target.getBoundingClientRect();
            const seen = document.elementFromPoint(rect.left + 2, Math.min(window.innerHeight - 1, rect.top + 2));
            return { top: rect.top, innerHeight: window.innerHeight, seen: seen === target || target.contains(seen),
                     height: document.documentElement.scrollHeight };)",
            json { { "line", c.line } }));
        EXPECT_GE(shown["top"].get<double>(), 0) << shown.dump();
        EXPECT_LT(shown["top"].get<double>(), shown["innerHeight"].get<double>()) << shown.dump();
        EXPECT_TRUE(shown["seen"].get<bool>()) << shown.dump();
        EXPECT_LT(shown["height"].get<double>(), 1 << 25) << shown.dump();
        auto top = run(reader.controller().topAnchor());
        ASSERT_TRUE(top.has_value());
        EXPECT_LE(top->line, c.line);
        EXPECT_GE(top->line, c.line - c.slack);
    }

    // Its scroll bar stands for the whole document: the page scrolled to the middle of its track,
    // as a drag of the bar leaves it, shows the middle part and stays there; a scroll down from
    // there moves on by as much; at the bottom of the track the last part shows.
    run(reader.controller().scroll({ 2 + 4 * (parts / 10), 0 }));
    run(reader.controller().untilDrawn());
    auto middle = run(reader.controller().runInPage(R"(
        const twoFrames = () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
        window.scrollTo(0, (document.documentElement.scrollHeight - window.innerHeight) / 2);
        await twoFrames();
        const before = (await OstrelReader.topAnchor()).line;
        await twoFrames();
        const after = (await OstrelReader.topAnchor()).line;
        window.scrollBy(0, 2000);
        await twoFrames();
        const further = (await OstrelReader.topAnchor()).line;
        window.scrollTo(0, document.documentElement.scrollHeight);
        await twoFrames();
        const last = document.querySelector(`#content [data-line="${lastLine}"]`).getBoundingClientRect();
        return { before, after, further, lastTop: last.top, lastHeight: last.height, innerHeight: window.innerHeight,
                 height: document.documentElement.scrollHeight };)",
        json { { "lastLine", lastLine } }));
    EXPECT_NEAR(middle["before"].get<int>(), 2 + 4 * (parts / 2), 4 * parts * 0.04) << middle.dump();
    EXPECT_EQ(middle["after"].get<int>(), middle["before"].get<int>()) << middle.dump();
    EXPECT_GT(middle["further"].get<int>(), middle["after"].get<int>()) << middle.dump();
    EXPECT_LT(middle["further"].get<int>(), middle["after"].get<int>() + 4 * 200) << middle.dump();
    EXPECT_GT(middle["lastHeight"].get<double>(), 0) << middle.dump();
    EXPECT_GE(middle["lastTop"].get<double>(), 0) << middle.dump();
    EXPECT_LT(middle["lastTop"].get<double>(), middle["innerHeight"].get<double>()) << middle.dump();
    EXPECT_LT(middle["height"].get<double>(), 1 << 25) << middle.dump();

    // The top again, from far down: the document's top, not the top of what is laid out.
    run(reader.controller().scroll({ 0, 0 }));
    auto top = run(reader.controller().topAnchor());
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->line, 0);
    auto title = run(reader.controller().runInPage(R"(
        const title = document.querySelector("#content h1");
        return { top: title.getBoundingClientRect().top, y: window.scrollY };)"));
    EXPECT_EQ(title["y"].get<double>(), 0) << title.dump();
    EXPECT_GE(title["top"].get<double>(), 0) << title.dump();
    EXPECT_LT(title["top"].get<double>(), 200) << title.dump();

    // End and Home, with Ctrl or without, reach the document's end and top, not those of what is
    // laid out: the last part in view, then the title.
    struct Key {
        const char* key;
        bool ctrl;
        bool toEnd;
    } keys[] = { { "End", false, true }, { "Home", false, false }, { "End", true, true }, { "Home", true, false } };
    for (const auto& k : keys) {
        SCOPED_TRACE(std::string(k.ctrl ? "Ctrl+" : "") + k.key);
        run(reader.controller().runInPage(R"(
            document.body.dispatchEvent(new KeyboardEvent("keydown", { key, ctrlKey, bubbles: true, cancelable: true }));)",
            json { { "key", k.key }, { "ctrlKey", k.ctrl } }));
        run(reader.controller().untilDrawn());
        auto place = run(reader.controller().runInPage(R"(
            const target = document.querySelector(`#content [data-line="${line}"]`);
            const rect = target.getBoundingClientRect();
            return { top: rect.top, innerHeight: window.innerHeight, y: window.scrollY };)",
            json { { "line", k.toEnd ? lastLine : 0 } }));
        EXPECT_GE(place["top"].get<double>(), 0) << place.dump();
        EXPECT_LT(place["top"].get<double>(), place["innerHeight"].get<double>()) << place.dump();
        if (!k.toEnd) {
            EXPECT_EQ(place["y"].get<double>(), 0) << place.dump();
        }
    }

    // Replaced by a version with a long stretch changed, what comes new goes in among the kept
    // blocks in groups: only what nears the view is laid out, and the changed parts show where
    // they are gone to.
    run(reader.controller().present({ document(parts / 2, parts * 3 / 4), "big", docs / "big.md" }));
    ASSERT_TRUE(waitFor([&] { return renderedCurrent(); }));
    for (int part : { parts / 2 + 10, parts * 3 / 4 - 10 }) {
        SCOPED_TRACE(part);
        int line = 2 + 4 * part;
        run(reader.controller().scroll({ line, 0 }));
        run(reader.controller().untilDrawn());
        auto shown = run(reader.controller().runInPage(R"(
            const target = document.querySelector(`#content [data-line="${line}"]`);
            const rect = target.getBoundingClientRect();
            const laid = document.querySelectorAll(
                "#content > .block-group:not(.unlaid):not(.away-above):not(.away-below) > *").length;
            return { text: target.textContent, top: rect.top, innerHeight: window.innerHeight, laid,
                     height: document.documentElement.scrollHeight };)",
            json { { "line", line } }));
        EXPECT_EQ(shown["text"].get<std::string>(), "Piece " + std::to_string(part)) << shown.dump();
        // Within a pixel: groups laid out above it as it came hold the view by whole pixels.
        EXPECT_GE(shown["top"].get<double>(), -1) << shown.dump();
        EXPECT_LT(shown["top"].get<double>(), shown["innerHeight"].get<double>()) << shown.dump();
        EXPECT_LT(shown["laid"].get<int>(), 20000) << shown.dump();
        EXPECT_LT(shown["height"].get<double>(), 1 << 25) << shown.dump();
        auto at = run(reader.controller().topAnchor());
        ASSERT_TRUE(at.has_value());
        EXPECT_NEAR(at->line, line, 4);
    }
}

}
}
