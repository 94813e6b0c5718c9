// Exports of a 1 MB document through the off-screen renderer, against headless Chromium printing
// or loading our own HTML export, and pandoc writing Word. Needs a display:
//   xvfb-run -a build/dev/bench/ostrel-bench-export
#include "BenchCommand.h"

#include <FileCommands/WordExport.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKitTesting/TemporaryFolder.h>
#include <RenderKit/ExportRenderer.h>
#include <RenderKit/RenderResources.h>
#include <RenderKit/ScriptRenderer.h>

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

using namespace ostrel;

// About 1 MB of headings, inline markup, code and tables, with one diagram at the top (each
// diagram drawn in a page this size costs seconds of layout, which would swamp the rest).
std::string megabyteDocument()
{
    std::string text = "# Export\n\n```mermaid\ngraph TD; A-->B;\n```\n\n";
    for (int section = 0; text.size() < 1024 * 1024; ++section) {
        std::string number = std::to_string(section);
        text += "## Section " + number + "\n\nSome *emphasis*, `code` and a [link](https://example.com/" + number + ").\n\n";
        text += "```cpp\nint value = " + number + ";\n```\n\n| a | b |\n|---|---|\n| x | " + number + " |\n\n";
    }
    return text;
}

// The processor time, in clock ticks, that every process descended from this one has spent so far
// (the web processes of the renderers alive now), read from /proc.
long long descendantProcessorTicks()
{
    struct Process {
        long long parent = 0;
        long long ticks = 0;
    };
    std::map<long long, Process> processes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line))
            continue;
        // The fields after the command name, which is in parentheses and may hold anything.
        auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state;
        long long parent = 0, skip = 0, user = 0, system = 0;
        fields >> state >> parent;
        for (int field = 0; field < 9; ++field)
            fields >> skip;
        fields >> user >> system;
        processes[std::stoll(name)] = { parent, user + system };
    }
    long long total = 0;
    std::vector<long long> pending { static_cast<long long>(getpid()) };
    while (!pending.empty()) {
        long long parent = pending.back();
        pending.pop_back();
        for (const auto& [pid, process] : processes)
            if (process.parent == parent) {
                total += process.ticks;
                pending.push_back(pid);
            }
    }
    return total;
}

struct Fixture {
    Fixture()
    {
        gtk_init();
        markdown = megabyteDocument();
        std::ofstream(folder / "doc.md", std::ios::binary) << markdown;
        // Our HTML export is the page the peer prints and loads.
        auto renderer = loaded();
        std::ofstream(folder / "doc.html", std::ios::binary) << run(renderer->html("doc"));
        renderer->close();
    }

    template<class T>
    T run(Task<T> task)
    {
        std::optional<Outcome<T>> outcome;
        startDetached(std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
        if (!MainLoop::runUntil([&] { return outcome.has_value(); }, SIZE_MAX, std::chrono::seconds(700)))
            bench::fail("the export did not finish");
        if constexpr (std::is_void_v<T>)
            std::move(*outcome).value();
        else
            return std::move(*outcome).value();
    }

    std::unique_ptr<ExportRenderer> loaded()
    {
        Started started;
        auto renderer = std::make_unique<ExportRenderer>(nullptr, false);
        run(renderer->load({ markdown, "doc", folder / "doc.md" }, std::chrono::seconds(600)));
        report("loaded", started);
        return renderer;
    }

    // With OSTREL_BENCH_VERBOSE set, says on standard error how long a step took, and how much
    // processor time the web processes (our descendants) spent on it, which the load of a
    // shared machine changes far less than the wall time. A process that ends during the step
    // takes its time out of the figure: only steps within one renderer's life compare.
    struct Started {
        std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
        long long descendantTicks = descendantProcessorTicks();
    };

    static void report(const char* step, const Started& started)
    {
        if (!std::getenv("OSTREL_BENCH_VERBOSE"))
            return;
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started.wall);
        long long ticks = descendantProcessorTicks() - started.descendantTicks;
        std::fprintf(stderr, "%s in %lld ms, web processes %lld ms of processor time\n", step,
            static_cast<long long>(elapsed.count()), ticks * 1000 / sysconf(_SC_CLK_TCK));
    }

    int chromium(std::vector<std::string> arguments)
    {
        std::vector<std::string> command { "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-extensions", "--user-data-dir=" + (folder / "profile").string() };
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.push_back("file://" + (folder / "doc.html").string());
        return bench::runCommand(command, nullptr, bench::peerTimeout);
    }

    std::string markdown;
    testing::TemporaryFolder folder;
};

Fixture& fixture()
{
    static Fixture shared;
    return shared;
}

// Renderer made, document loaded, PDF printed: what the sheet does for a PDF.
void exportToPdf(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        auto renderer = f.loaded();
        if (std::getenv("OSTREL_BENCH_VERBOSE")) {
            // The page's preparation on its own; pdf() then finds the page prepared.
            Fixture::Started started;
            f.run(renderer->reader().runInPage("return await OstrelReader.prepareForPrinting()"));
            Fixture::report("prepared", started);
        }
        Fixture::Started started;
        benchmark::DoNotOptimize(f.run(renderer->pdf(PaperSize::a4)));
        Fixture::report("printed", started);
        renderer->close();
    }
}

void chromiumPrintToPdf(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
        if (f.chromium({ "--print-to-pdf=" + (f.folder / "peer.pdf").string(), "--no-pdf-header-footer" }) != 0)
            bench::fail("chromium --print-to-pdf");
}

void exportToHtml(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        auto renderer = f.loaded();
        benchmark::DoNotOptimize(f.run(renderer->html("doc")));
        renderer->close();
    }
}

void chromiumLoad(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
        if (f.chromium({ "--dump-dom" }) != 0)
            bench::fail("chromium --dump-dom");
}

void exportToWordThroughRenderer(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        auto renderer = f.loaded();
        benchmark::DoNotOptimize(f.run(Exporter::wordDocument({ f.markdown, "doc", f.folder / "doc.md" }, "doc", *renderer)));
        renderer->close();
    }
}

void pandocGfmToDocx(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
        if (bench::runCommand(bench::cappedPandoc({ "-f", "gfm", "-t", "docx", "-o", (f.folder / "peer.docx").string(),
                                  (f.folder / "doc.md").string() }),
                nullptr, bench::peerTimeout)
            != 0)
            bench::fail("pandoc");
}

// A document of `count` small diagrams, each in a section of text, about as dense as a 1 MB
// document with 1,800 diagrams.
std::string diagramDocument(int count)
{
    std::string text = "# Diagrams\n\n";
    for (int index = 0; index < count; ++index) {
        std::string n = std::to_string(index);
        text += "## Step " + n + "\n\nWhat happens at step " + n + ", with *emphasis* and `code`, in a sentence or two "
            "long enough to wrap once on the page.\n\n```mermaid\ngraph TD;\n  A" + n + "[Start " + n + "] --> B" + n
            + "{Check};\n  B" + n + " -->|yes| C" + n + "[Done];\n  B" + n + " -->|no| A" + n + ";\n```\n\n"
            "| step | state |\n|---|---|\n| " + n + " | drawn |\n\n";
    }
    return text;
}

// HTML export of a document of many diagrams: renderer made, document loaded with every diagram
// drawn, page taken. The counts show how the time grows with the diagrams.
void exportDiagramsToHtml(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    std::string markdown = diagramDocument(count);
    testing::TemporaryFolder folder;
    auto& f = fixture();
    for (auto _ : state) {
        ExportRenderer renderer(nullptr, false);
        f.run(renderer.load({ markdown, "diagrams", folder / "diagrams.md" }, std::chrono::seconds(600)));
        std::string page = f.run(renderer.html("diagrams"));
        renderer.close();
        state.PauseTiming();
        size_t drawn = 0;
        for (size_t at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 4))
            ++drawn;
        if (drawn < static_cast<size_t>(count))
            bench::fail("the export drew " + std::to_string(drawn) + " of " + std::to_string(count) + " diagrams");
        state.ResumeTiming();
    }
    state.counters["diagrams"] = count;
}

// The peer: headless Chromium loading the reader's markup of the same document, with the same
// diagram library drawing every diagram, and dumping the page once they are all drawn. The whole
// process is timed, as our renderer's making is.
void chromiumDiagrams(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    auto web = RenderResources::webRoot();
    if (!web)
        bench::fail("the page resources (RenderKit/Web) were not found");
    testing::TemporaryFolder folder;
    std::filesystem::copy_file(*web / "vendor" / "mermaid.min.js", folder / "mermaid.min.js");
    for (const char* name : { "reader.css", "highlight.css" })
        std::filesystem::copy_file(*web / name, folder / name);
    ScriptRenderer renderer;
    std::string body = renderer.render(diagramDocument(count), 0, ScriptRenderer::RawHTML::allow).html;
    if (body.find("class=\"mermaid") == std::string::npos)
        bench::fail("the peer's page has no diagrams");
    std::ofstream(folder / "page.html", std::ios::binary)
        << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Diagrams</title>\n"
           "<link rel=\"stylesheet\" href=\"reader.css\"><link rel=\"stylesheet\" href=\"highlight.css\"></head>\n"
           "<body><main class=\"reading-column\" id=\"content\">"
        << body
        << "</main>\n<script src=\"mermaid.min.js\"></script>\n<script>"
           "mermaid.initialize({ startOnLoad: false, securityLevel: 'strict' });"
           "mermaid.run({ querySelector: 'pre.mermaid', suppressErrors: true }).then(function () {"
           " document.title = 'drawn:' + document.querySelectorAll('pre.mermaid svg').length; });"
           "</script></body></html>\n";
    for (auto _ : state) {
        // Virtual time runs on while the page waits on nothing, so the dump comes once the
        // diagrams are drawn, not at the load event.
        std::vector<std::string> command { "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-extensions", "--window-size=900,1000", "--user-data-dir=" + (folder / "profile").string(),
            "--virtual-time-budget=600000", "--dump-dom", "file://" + (folder / "page.html").string() };
        std::string output = (folder / "dom.html").string();
        if (bench::runCommand(command, nullptr, bench::peerTimeout, output.c_str()) != 0)
            bench::fail("chromium --dump-dom");
        state.PauseTiming();
        std::ifstream in(output, std::ios::binary);
        std::stringstream read;
        read << in.rdbuf();
        std::string dom = read.str();
        std::smatch match;
        if (!std::regex_search(dom, match, std::regex("<title>drawn:([0-9]+)</title>")) || std::stoi(match[1].str()) < count)
            bench::fail("chromium did not draw every diagram");
        state.ResumeTiming();
    }
    state.counters["diagrams"] = count;
}

}

BENCHMARK(exportDiagramsToHtml)->Arg(50)->Arg(100)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(chromiumDiagrams)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(exportToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(chromiumPrintToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(exportToHtml)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(chromiumLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(exportToWordThroughRenderer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(pandocGfmToDocx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
