// Reader page timings to the end of layout, against headless Chromium loading and laying out the
// same HTML with the same style sheets (its time from navigation start, as the page measured it).
// Needs a display and chromium on the PATH:
//   scripts/bench reader
// "web_cpu_ms" is the web process's processor time for the same span: on a loaded machine it
// varies far less than the wall time; "web_main_cpu_ms" is its main thread's part, the one the
// page's style, layout and script wait on.
#include "BenchCommand.h"
#include "BenchMainLoop.h"
#include "BenchMemory.h"

#include <PlatformKitTesting/TemporaryFolder.h>
#include <RenderKit/ReaderWebView.h>
#include <RenderKit/RenderResources.h>
#include <RenderKit/ScriptRenderer.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace ostrel;

// Fields of /proc/PID/stat after the command name, which may hold spaces.
std::vector<std::string> statFields(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    auto close = line.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(line.substr(close + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

std::vector<std::string> statFields(int pid) { return statFields("/proc/" + std::to_string(pid) + "/stat"); }

// Whether `pid` descends from this program within `depth` generations.
bool descendsFromUs(int pid, int depth)
{
    for (int parent = pid, step = 0; parent > 1 && step < depth; ++step) {
        auto fields = statFields(parent);
        if (fields.size() < 2)
            return false;
        parent = std::stoi(fields[1]);
        if (parent == getpid())
            return true;
    }
    return false;
}

// Processes this program started, directly or not, as id and command name.
std::vector<std::pair<int, std::string>> ourProcesses(int depth)
{
    std::vector<std::pair<int, std::string>> found;
    std::error_code error;
    for (auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        std::getline(comm, command);
        int pid = std::stoi(name);
        if (!command.empty() && descendsFromUs(pid, depth))
            found.emplace_back(pid, command);
    }
    return found;
}

// The web process this program started (through the sandbox's own processes), other than those
// in `known`; 0 when none is found.
int webProcess(const std::set<int>& known = {})
{
    for (auto& [pid, command] : ourProcesses(4)) {
        if (command == "WebKitWebProces" && !known.contains(pid))
            return pid;
    }
    return 0;
}

std::set<int> webProcesses()
{
    std::set<int> found;
    for (auto& [pid, command] : ourProcesses(4)) {
        if (command == "WebKitWebProces")
            found.insert(pid);
    }
    return found;
}

double statMilliseconds(const std::vector<std::string>& fields)
{
    if (fields.size() < 13)
        return 0;
    return static_cast<double>(std::stol(fields[11]) + std::stol(fields[12])) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Processor time of a process and its threads so far, in milliseconds.
double processorMilliseconds(int pid)
{
    return pid == 0 ? 0 : statMilliseconds(statFields(pid));
}

// The same for the process's main thread alone: the web process's main thread styles, lays out
// and runs the page, and the rest (its renderer thread, the collector's threads) runs beside it.
double mainThreadMilliseconds(int pid)
{
    return pid == 0 ? 0 : statMilliseconds(statFields("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat"));
}

struct Reader {
    // `waitForPage` waits for the page to be ready, and finds its web process.
    explicit Reader(bool waitForPage = true)
    {
        auto before = webProcesses();
        gtk_init();
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 900, 1000);
        view = std::make_unique<ReaderWebView>();
        gtk_window_set_child(GTK_WINDOW(window), view->widget());
        gtk_window_present(GTK_WINDOW(window));
        view->controller().onEvent = [this](const ReaderEvent& event) {
            if (auto* rendered = std::get_if<ReaderEvent::Rendered>(&event.value))
                lastRendered = rendered->sequence;
            if (auto* settled = std::get_if<ReaderEvent::DiagramsSettled>(&event.value))
                lastSettled = settled->sequence;
        };
        if (!waitForPage)
            return;
        bench::waitFor([&] { return view->controller().isReady(); }, [] { return "the reader page to be ready"; });
        webPid = webProcess(before);
        if (webPid == 0)
            bench::fail("the reader's web process was not found");
    }
    // Ends the page's web process and takes the window down.
    void close()
    {
        view->endPage();
        gtk_window_destroy(GTK_WINDOW(window));
        view.reset();
    }
    nlohmann::json inPage(const char* script, nlohmann::json arguments = nlohmann::json::object())
    {
        std::optional<nlohmann::json> answer;
        startDetached(view->runInPage(script, std::move(arguments)), [&](auto outcome) {
            answer = outcome.hasValue() ? std::move(outcome).value() : nlohmann::json();
        });
        bench::waitFor([&] { return answer.has_value(); }, [&] { return std::string("the page's answer to ") + script; });
        return *answer;
    }
    // Presents and waits for the page's "rendered" of that presentation and for its diagrams (the
    // page says "rendered" before it draws them), then for the page's layout: reading the page's
    // height makes the engine finish laying it out, as the first paint must.
    void present(ReaderDocument document)
    {
        bool finished = false;
        startDetached(view->controller().present(std::move(document)), [&](auto) { finished = true; });
        bench::waitFor(
            [&] {
                int sequence = view->controller().sequence();
                return finished && lastRendered == sequence && lastSettled == sequence;
            },
            [&] {
                return "the page's \"rendered\" and \"diagramsSettled\" of presentation " + std::to_string(view->controller().sequence())
                    + " (last seen: " + std::to_string(lastRendered) + " and " + std::to_string(lastSettled)
                    + ", presented: " + (finished ? "yes" : "no") + ")";
            });
        inPage("return document.documentElement.offsetHeight;");
    }
    // The wall clock time of the page's mark of the first frame it showed for its last
    // presentation, in milliseconds since the epoch; none when it marked none.
    std::optional<double> firstScreenShown()
    {
        auto shown = inPage("var marks = performance.getEntriesByName('ostrel-first-screen');"
                            "return marks.length > 0 ? performance.timeOrigin + marks[marks.length - 1].startTime : null;");
        if (!shown.is_number())
            return std::nullopt;
        return shown.get<double>();
    }

    GtkWidget* window = nullptr;
    std::unique_ptr<ReaderWebView> view;
    int lastRendered = -1;
    int lastSettled = -1;
    int webPid = 0;
};

Reader& reader()
{
    static Reader shared;
    return shared;
}

// Headings, inline markup, code and tables up to `size` bytes (no diagrams: the peer's page has
// no diagram library); `name` makes every block differ
// between documents, so no work of one can be reused for another.
std::string document(size_t size, const std::string& name = "A")
{
    std::string text;
    for (int section = 0; text.size() < size; ++section) {
        std::string number = std::to_string(section);
        text += "## Section " + number + " of " + name + "\n\n";
        text += "Some *emphasis*, `code` and a [link](https://example.com/" + name + "/" + number + ").\n\n";
        text += "```cpp\nint value = " + number + "; // " + name + "\n```\n\n| a | b |\n|---|---|\n| " + name + " | " + number
            + " |\n\n";
    }
    return text;
}

// Prose: a heading and a long paragraph with some inline markup, again and again, up to `size`
// bytes; fewer nodes per byte than `document`, as in most long texts.
std::string prose(size_t size, const std::string& name)
{
    std::string paragraph;
    for (int i = 0; i < 12; ++i)
        paragraph += "Lorem ipsum dolor sit *amet*, consectetur `adipiscing` elit. ";
    std::string text = "# " + name + "\n\n";
    for (int section = 0; text.size() < size; ++section)
        text += "## Part " + std::to_string(section) + "\n\n" + paragraph + "\n\n";
    return text;
}

constexpr size_t fiftyKilobytes = 50 * 1024;
constexpr size_t oneMegabyte = 1024 * 1024;

// Selecting documents in turn: every presentation, in every repetition, shows a document the page
// has never shown, under an identity it has never seen.
void selectionToRendered(benchmark::State& state, size_t size)
{
    auto& page = reader();
    static int identity = 0;
    int64_t bytes = 0;
    double processor = 0;
    double mainThread = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string markdown = document(size, "D" + std::to_string(identity));
        bytes += static_cast<int64_t>(markdown.size());
        double before = processorMilliseconds(page.webPid);
        double mainBefore = mainThreadMilliseconds(page.webPid);
        state.ResumeTiming();
        page.present({ std::move(markdown), "selection-" + std::to_string(identity++), std::nullopt });
        processor += processorMilliseconds(page.webPid) - before;
        mainThread += mainThreadMilliseconds(page.webPid) - mainBefore;
    }
    state.SetBytesProcessed(bytes);
    state.counters["web_cpu_ms"] = processor / static_cast<double>(state.iterations());
    state.counters["web_main_cpu_ms"] = mainThread / static_cast<double>(state.iterations());
}

void readerSelection50KB(benchmark::State& state) { selectionToRendered(state, fiftyKilobytes); }
void readerSelection1MB(benchmark::State& state) { selectionToRendered(state, oneMegabyte); }
BENCHMARK(readerSelection50KB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(readerSelection1MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

double epochMilliseconds()
{
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Selection to the first screenful on screen: from the call to the page's own mark of the first
// frame it showed for that presentation (wall clocks of both processes, in milliseconds).
// Every document follows one of the same size, whose nodes the page must take down too.
// The first document a fresh page shows also compiles the page's scripts: that one is not timed.
// "worst_ms" is the slowest presentation.
void firstScreen(benchmark::State& state, size_t size)
{
    auto& page = reader();
    static int identity = 0;
    page.present({ document(size, "W"), "first-warm-up", std::nullopt });
    double worst = 0;
    for (auto _ : state) {
        std::string markdown = document(size, "F" + std::to_string(identity));
        auto started = epochMilliseconds();
        page.present({ std::move(markdown), "first-" + std::to_string(identity++), std::nullopt });
        auto shown = page.firstScreenShown();
        if (!shown) {
            state.SkipWithError("the page marked no first screen");
            return;
        }
        worst = std::max(worst, *shown - started);
        state.SetIterationTime((*shown - started) / 1000);
    }
    state.counters["worst_ms"] = worst;
}
void readerFirstScreen50KB(benchmark::State& state) { firstScreen(state, fiftyKilobytes); }
void readerFirstScreen1MB(benchmark::State& state) { firstScreen(state, oneMegabyte); }
BENCHMARK(readerFirstScreen50KB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(readerFirstScreen1MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The first document a window shows: its reader is made for it, so the time runs from making the
// web view (its web process, its page) to the first screenful. "page_ready_ms" is the part until
// the page is ready; the rest compiles the page's scripts and shows the document.
void readerFirstScreenOnNewPage50KB(benchmark::State& state)
{
    static int identity = 0;
    double worst = 0;
    double untilReady = 0;
    for (auto _ : state) {
        std::string markdown = document(fiftyKilobytes, "N" + std::to_string(identity));
        auto started = epochMilliseconds();
        Reader page(false);
        bench::waitFor([&] { return page.view->controller().isReady(); }, [] { return "the new reader page to be ready"; });
        untilReady += epochMilliseconds() - started;
        page.present({ std::move(markdown), "new-" + std::to_string(identity++), std::nullopt });
        auto shown = page.firstScreenShown();
        page.close();
        if (!shown) {
            state.SkipWithError("the page marked no first screen");
            return;
        }
        worst = std::max(worst, *shown - started);
        state.SetIterationTime((*shown - started) / 1000);
    }
    state.counters["worst_ms"] = worst;
    state.counters["page_ready_ms"] = untilReady / static_cast<double>(state.iterations());
}
BENCHMARK(readerFirstScreenOnNewPage50KB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_OneLineUpdateToRendered(benchmark::State& state)
{
    auto& page = reader();
    std::string markdown = document(oneMegabyte);
    page.present({ markdown, "update", std::nullopt });
    static int version = 0;
    for (auto _ : state) {
        std::string changed = markdown;
        changed.insert(0, "Version " + std::to_string(version++) + "\n\n");
        page.present({ std::move(changed), "update", std::nullopt });
    }
}
BENCHMARK(BM_OneLineUpdateToRendered)->Unit(benchmark::kMillisecond)->UseRealTime();

// The attributes of the reader page's root element (its appearance: classes, style, theme), as
// the peer's page gives them, so that the style sheets' rules that hang on them apply to both.
std::string readerRootAttributes()
{
    auto root = reader().inPage("var root = document.documentElement;"
                                "return [['class', root.getAttribute('class')], ['style', root.getAttribute('style')],"
                                " ['data-theme', root.getAttribute('data-theme')]];");
    if (!root.is_array())
        bench::fail("the reader page did not give its root element's attributes");
    std::string attributes;
    for (auto& pair : root) {
        if (!pair[1].is_string())
            continue;
        std::string value;
        for (char c : pair[1].get<std::string>()) {
            switch (c) {
            case '&': value += "&amp;"; break;
            case '"': value += "&quot;"; break;
            case '<': value += "&lt;"; break;
            default: value += c;
            }
        }
        attributes += " " + pair[0].get<std::string>() + "=\"" + value + "\"";
    }
    return attributes;
}

// The peer: the HTML the reader shows for the same kind of document (tables in their scrolling
// wrappers), in a page with the reader's style sheets, its root element's attributes and a
// script that lays the whole page out and puts the time since navigation start in the title.
struct ChromiumPage {
    // The page of `markdown`, or of `document(size)` when none is given.
    explicit ChromiumPage(size_t size, const std::string& markdown = {})
    {
        std::string root = readerRootAttributes();
        auto web = RenderResources::webRoot();
        if (!web)
            bench::fail("the page resources (RenderKit/Web) were not found");
        gchar* found = g_find_program_in_path("chromium");
        if (!found)
            bench::fail("chromium is not on the PATH (scripts/setup installs it)");
        program = found;
        g_free(found);
        for (const char* name : { "reader.css", "highlight.css" })
            std::filesystem::copy_file(*web / name, folder / name);
        ScriptRenderer renderer;
        std::string body = renderer.render(markdown.empty() ? document(size, "C") : markdown, 0, ScriptRenderer::RawHTML::allow).html;
        body = std::regex_replace(body, std::regex("<table[ >]"), "<div class=\"table-scroll\">$&");
        body = std::regex_replace(body, std::regex("</table>"), "</table></div>");
        if (markdown.empty() && body.find("<div class=\"table-scroll\"><table") == std::string::npos)
            bench::fail("the peer's page has no tables in scrolling wrappers");
        markup = body;
        folder.write("page.html",
            "<!DOCTYPE html>\n<html lang=\"en\"" + root + "><head><meta charset=\"utf-8\"><title>Reader</title>\n"
            "<link rel=\"stylesheet\" href=\"reader.css\"><link rel=\"stylesheet\" href=\"highlight.css\"></head>\n"
            "<body><main class=\"reading-column\" id=\"content\">"
                + body
                + "</main>\n<script>document.documentElement.offsetHeight;"
                  "document.title = 'inpage:' + performance.now();</script></body></html>\n");
    }

    // Milliseconds from navigation start to the end of layout, as the page measured them.
    double load()
    {
        std::string profile = "--user-data-dir=" + (folder / "profile").string();
        std::string url = "file://" + (folder / "page.html").string();
        auto domFile = (folder / "dom.html").string();
        // A run that never ends is killed at the limit, as every wait of ours ends.
        constexpr std::chrono::seconds limit { 180 };
        int status = bench::runCommand({ program, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                           "--disable-extensions", "--window-size=900,1000", profile, "--dump-dom", url },
            nullptr, limit, domFile.c_str());
        if (status != 0)
            bench::fail("chromium did not load and dump its page within " + std::to_string(limit.count()) + " s (exit status "
                + std::to_string(status) + ", -1: killed at the limit, did not start or ended by a signal)");
        std::ifstream in(domFile);
        std::string dom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::smatch match;
        if (!std::regex_search(dom, match, std::regex("<title>inpage:([0-9.]+)</title>")))
            bench::fail("chromium's page did not report its time");
        return std::stod(match[1].str());
    }

    std::string program;
    // The page's body: the reader's HTML with its tables wrapped.
    std::string markup;
    testing::TemporaryFolder folder;
};

// The page's own time from navigation start to the end of layout: what a reader that is already
// open would take. "process_ms" is the whole process, start-up included.
void chromiumLoad(benchmark::State& state, size_t size)
{
    ChromiumPage page(size);
    double process = 0;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        state.SetIterationTime(page.load() / 1000);
        process += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    state.counters["process_ms"] = process / static_cast<double>(state.iterations());
}

void chromiumLoad50KB(benchmark::State& state) { chromiumLoad(state, fiftyKilobytes); }
void chromiumLoad1MB(benchmark::State& state) { chromiumLoad(state, oneMegabyte); }
BENCHMARK(chromiumLoad50KB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(chromiumLoad1MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The engine's own share of a presentation: the peer's HTML for `document(size)` set into an empty
// reader page at once, parsed, styled and laid out, as the page measured it (its scripts' rendering,
// piece by piece building and painting left out). Against chromiumLoad it is the two engines on
// the same markup; against readerSelection what the reader adds to its engine.
// Each iteration empties a reader page and times `script` in it, as the page measures it, with the
// peer's markup for `size` in `markup` and `arguments` beside it.
void engineLayout(benchmark::State& state, size_t size, const char* script, nlohmann::json arguments, const char* failure)
{
    ChromiumPage peer(size);
    Reader page;
    arguments["markup"] = peer.markup;
    for (auto _ : state) {
        page.inPage("document.getElementById('content').replaceChildren(); return document.documentElement.offsetHeight;");
        auto spent = page.inPage(script, arguments);
        if (!spent.is_number()) {
            state.SkipWithError(failure);
            break;
        }
        state.SetIterationTime(spent.get<double>() / 1000);
    }
    page.close();
}

void readerEngineOnly(benchmark::State& state, size_t size)
{
    engineLayout(state, size,
        "var started = performance.now(); document.getElementById('content').innerHTML = markup;"
        "document.documentElement.offsetHeight; return performance.now() - started;",
        nlohmann::json::object(), "the reader page did not measure the markup's layout");
}
void readerEngineOnly1MB(benchmark::State& state) { readerEngineOnly(state, oneMegabyte); }
BENCHMARK(readerEngineOnly1MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same markup with the engine laying out only what is near the screen: its top-level blocks set
// into the page in groups, each group `content-visibility: auto`. What a page that lays out lazily
// could come to, against chromiumLoad's whole layout. Groups, not blocks: with the property on each
// of the 1 MB page's tens of thousands of blocks this engine took 20-24 s, its cost growing faster
// than the number of such blocks.
constexpr const char* chunkedLayout = R"(
var content = document.getElementById('content');
if (!document.getElementById('bench-chunks')) {
  var style = document.createElement('style');
  style.id = 'bench-chunks';
  style.textContent = '.bench-chunk { content-visibility: auto; contain-intrinsic-size: auto 3000px; }';
  document.head.appendChild(style);
}
var started = performance.now();
var template = document.createElement('template');
template.innerHTML = markup;
var blocks = Array.prototype.slice.call(template.content.childNodes);
var groups = document.createDocumentFragment();
for (var at = 0; at < blocks.length; at += perGroup) {
  var group = document.createElement('div');
  group.className = 'bench-chunk';
  for (var k = at; k < at + perGroup && k < blocks.length; k++) group.appendChild(blocks[k]);
  groups.appendChild(group);
}
content.appendChild(document.adoptNode(groups));
document.documentElement.offsetHeight;
return performance.now() - started;)";

void readerEngineChunked(benchmark::State& state, size_t size)
{
    engineLayout(state, size, chunkedLayout, { { "perGroup", state.range(0) } },
        "the reader page did not measure the grouped markup's layout");
}
void readerEngineChunked1MB(benchmark::State& state) { readerEngineChunked(state, oneMegabyte); }
// Blocks per group.
BENCHMARK(readerEngineChunked1MB)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}

namespace {

// The peak resident memory of Chromium's renderer process while it loads the peer's page, in MiB
// (its browser, GPU and utility processes are left out, as the reader's other processes are).
double chromiumRendererPeak(ChromiumPage& page)
{
    std::atomic<bool> running = true;
    std::thread load([&] {
        page.load();
        running = false;
    });
    std::map<int, double> peaks;
    while (running) {
        for (auto& [pid, command] : ourProcesses(6)) {
            if (command.starts_with("WebKit"))
                continue;
            std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
            std::string arguments((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (arguments.find("--type=renderer") != std::string::npos)
                peaks[pid] = std::max(peaks[pid], bench::residentMiB("VmHWM", std::to_string(pid)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    load.join();
    double peak = 0;
    for (auto& [pid, value] : peaks)
        peak = std::max(peak, value);
    return peak;
}

// The reader's web process opening a long prose document on a fresh page, against Chromium's renderer
// loading the same HTML with the same style sheets, in the same run. "web_peak_MB" is the web
// process's peak (VmHWM), "web_empty_MB" its resident size on the empty page before the document,
// "web_rise_MB" the peak above that (against "twice_file_MB"), "web_held_MB" what it keeps once
// the document is shown; "chromium_peak_MB" the renderer's peak on the same page and
// "chromium_empty_MB" on a page of one section. "markup_peak_MB" is the web process's peak when
// Chromium's HTML is set straight into an empty reader page: the engine's own share of the same
// nodes, without the page script's rendering and bookkeeping. The time is of no interest.
void openMemory(benchmark::State& state, size_t size)
{
    static int identity = 0;
    double webPeak = 0;
    double webEmpty = 0;
    double webHeld = 0;
    for (auto _ : state) {
        Reader page;
        webEmpty = std::max(webEmpty, bench::residentMiB("VmRSS", std::to_string(page.webPid)));
        page.present({ prose(size, "M" + std::to_string(identity)), "memory-" + std::to_string(identity), std::nullopt });
        ++identity;
        webPeak = std::max(webPeak, bench::residentMiB("VmHWM", std::to_string(page.webPid)));
        webHeld = std::max(webHeld, bench::residentMiB("VmRSS", std::to_string(page.webPid)));
        page.close();
    }
    ChromiumPage small(1024, prose(1024, "S"));
    double chromiumEmpty = chromiumRendererPeak(small);
    ChromiumPage large(size, prose(size, "L"));
    double chromiumPeak = chromiumRendererPeak(large);
    double markupPeak = 0;
    {
        Reader page;
        page.inPage("var content = document.getElementById('content'); content.innerHTML = markup;"
                    "return document.documentElement.offsetHeight;",
            { { "markup", std::move(large.markup) } });
        markupPeak = bench::residentMiB("VmHWM", std::to_string(page.webPid));
        page.close();
    }
    if (chromiumPeak <= 0)
        state.SkipWithError("Chromium's renderer process was not seen");
    const double fileMiB = static_cast<double>(size) / (1024.0 * 1024.0);
    state.counters["web_peak_MB"] = webPeak;
    state.counters["web_empty_MB"] = webEmpty;
    state.counters["web_rise_MB"] = webPeak - webEmpty;
    state.counters["web_held_MB"] = webHeld;
    state.counters["chromium_peak_MB"] = chromiumPeak;
    state.counters["chromium_empty_MB"] = chromiumEmpty;
    state.counters["chromium_rise_MB"] = chromiumPeak - chromiumEmpty;
    state.counters["markup_peak_MB"] = markupPeak;
    state.counters["file_MB"] = fileMiB;
    state.counters["twice_file_MB"] = 2 * fileMiB;
}
void readerOpenMemory5MB(benchmark::State& state) { openMemory(state, 5 * oneMegabyte); }
// Takes about 10 GB at its peak, the two engines one after the other.
void readerOpenMemory50MB(benchmark::State& state) { openMemory(state, 50 * oneMegabyte); }
BENCHMARK(readerOpenMemory5MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(readerOpenMemory50MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}
