// Rendering speed against node running the same scripts, the preview command's time and memory on
// a 1 MB document, and thumbnails per file.
//   build/<dir>/bench/ostrel-bench-render [--benchmark_filter=...]
// Needs node on the PATH; finds the source tree through OSTREL_SOURCE_DIR or above the program.
//
// What is compared, on the same 1 MB mixed text ("render-node.js mixed"):
// - renderMixed / tokensMixed: one call on a warm engine. Both sides load the scripts once and
//   make one untimed call of the same function first; "vs_node" is our mean over node's mean.
// - renderCold: a new renderer (engine, context, script load) plus its first render, against node
//   loading the same scripts into a fresh context plus its first render; neither counts process
//   start-up or reading the file.
// - previewCommand/1, /5: whole processes on the 1 MB and a 5 MB text, start-up included on both
//   sides: ostrelmd-preview FILE against "node render-node.js once FILE", wall time and peak
//   resident memory.
#include <RenderKit/RenderResources.h>
#include <RenderKit/ScriptRenderer.h>
#include <RenderKit/ThumbnailDrawing.h>
#include <RenderKit/ThumbnailText.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include "BenchCommand.h"

#include <benchmark/benchmark.h>

#include <glib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostrel;

namespace {

namespace fs = std::filesystem;

fs::path programFolder()
{
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path();
}

fs::path sourceFolder()
{
    if (const char* source = std::getenv("OSTREL_SOURCE_DIR"))
        return source;
    for (auto folder = programFolder(); !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
        if (fs::exists(folder / "RenderKit/tests/node/render-node.js"))
            return folder;
    }
    bench::fail("the source tree (RenderKit/tests/node/render-node.js) was not found above the program; set OSTREL_SOURCE_DIR");
}

std::string webRoot()
{
    auto root = RenderResources::webRoot();
    if (!root)
        bench::fail("the page scripts (RenderKit/Web) were not found");
    return root->string();
}

fs::path nodeScript() { return sourceFolder() / "RenderKit/tests/node/render-node.js"; }

struct Outcome {
    bool ok = false;
    std::string out;
    double seconds = 0;
    long peakKilobytes = 0;
};

// A program's own peak resident memory can only be read by a parent that is small itself: a
// child's peak starts from that of the process it was spawned from (Linux keeps the peak of the
// memory an exec replaces), and this process has rendered megabytes in its own engine by then.
// So the program is run by a small python, which times it, waits for it and writes its
// seconds and peak kilobytes to the file given first.
constexpr const char* measuringParent = R"PY(import resource, subprocess, sys, time
start = time.monotonic()
code = subprocess.call(sys.argv[2:])
seconds = time.monotonic() - start
with open(sys.argv[1], "w") as out:
    out.write("%f %d" % (seconds, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))
sys.exit(code)
)PY";

// Runs a program and measures its wall time and peak resident memory.
Outcome runProgram(std::vector<std::string> arguments)
{
    static ostrel::testing::TemporaryFolder scratch;
    auto figures = (scratch / "figures").string();
    std::filesystem::remove(figures);
    arguments.insert(arguments.begin(), { "python3", "-c", measuringParent, figures });
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t child = bench::spawnProgram(arguments, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return {};
    }
    close(pipeFds[1]);
    Outcome outcome;
    char buffer[65536];
    for (ssize_t count; (count = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        outcome.out.append(buffer, static_cast<size_t>(count));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream measured(figures);
    if (!(measured >> outcome.seconds >> outcome.peakKilobytes))
        outcome.ok = false;
    return outcome;
}

// The mixed text of `megabytes` MB, made by node once per size.
const std::string& mixedDocument(int megabytes = 1)
{
    static std::map<int, std::string> texts;
    auto& text = texts[megabytes];
    if (text.empty()) {
        auto bytes = std::to_string(megabytes * 1024 * 1024);
        auto outcome = runProgram({ "node", nodeScript().string(), webRoot(), "mixed", bytes });
        if (!outcome.ok || outcome.out.size() < static_cast<size_t>(megabytes) * 1024 * 1024)
            bench::fail("node could not make the " + std::to_string(megabytes) + " MB sample (is node on the PATH?)");
        text = std::move(outcome.out);
    }
    return text;
}

const fs::path& mixedFile(int megabytes = 1)
{
    static ostrel::testing::TemporaryFolder folder;
    static std::map<int, fs::path> files;
    auto& file = files[megabytes];
    if (file.empty())
        file = folder.write("mixed" + std::to_string(megabytes) + ".md", mixedDocument(megabytes));
    return file;
}

// Node's milliseconds per render and per tokens call on the same text.
const nlohmann::json& nodeTimes()
{
    static const nlohmann::json times = [] {
        auto outcome = runProgram({ "node", nodeScript().string(), webRoot(), "time",
            mixedFile().string(), "5" });
        if (!outcome.ok)
            bench::fail("node could not time the same text");
        return nlohmann::json::parse(outcome.out);
    }();
    return times;
}

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

void reportAgainstNode(benchmark::State& state, const char* key, double ourMilliseconds)
{
    double node = nodeTimes().value(key, 0.0);
    state.counters["node_ms"] = node;
    if (nodeTimes().contains(std::string(key) + "Cpu"))
        state.counters["node_cpu_ms"] = nodeTimes().value(std::string(key) + "Cpu", 0.0);
    state.counters["bytes"] = static_cast<double>(mixedDocument().size());
    if (node > 0 && state.iterations() > 0)
        state.counters["vs_node"] = ourMilliseconds / static_cast<double>(state.iterations()) / node;
}

void renderMixed(benchmark::State& state)
{
    ScriptRenderer renderer;
    const auto& text = mixedDocument();
    renderer.render(text, 0, ScriptRenderer::RawHTML::escape);
    double total = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(renderer.render(text, 0, ScriptRenderer::RawHTML::escape));
        total += milliseconds(Clock::now() - start);
    }
    reportAgainstNode(state, "render", total);
}
BENCHMARK(renderMixed)->Unit(benchmark::kMillisecond)->Iterations(5);

void tokensMixed(benchmark::State& state)
{
    ScriptRenderer renderer;
    const auto& text = mixedDocument();
    renderer.tokens(text);
    double total = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(renderer.tokens(text));
        total += milliseconds(Clock::now() - start);
    }
    reportAgainstNode(state, "tokens", total);
}
BENCHMARK(tokensMixed)->Unit(benchmark::kMillisecond)->Iterations(5);

void renderCold(benchmark::State& state)
{
    const auto& text = mixedDocument();
    double total = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        ScriptRenderer renderer;
        benchmark::DoNotOptimize(renderer.render(text, 0, ScriptRenderer::RawHTML::escape));
        total += milliseconds(Clock::now() - start);
    }
    reportAgainstNode(state, "coldRender", total);
}
BENCHMARK(renderCold)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole preview command on 1 and 5 MB (the argument), against node loading the scripts and
// rendering the same text, each run as many times.
void previewCommand(benchmark::State& state)
{
    auto program = (programFolder().parent_path() / "OstrelMDQuickLook/ostrelmd-preview").string();
    const auto& file = mixedFile(static_cast<int>(state.range(0)));
    double seconds = 0;
    long peak = 0;
    for (auto _ : state) {
        auto outcome = runProgram({ program, file.string() });
        if (!outcome.ok) {
            state.SkipWithError("ostrelmd-preview failed");
            return;
        }
        state.SetIterationTime(outcome.seconds);
        seconds += outcome.seconds;
        peak = std::max(peak, outcome.peakKilobytes);
    }
    double nodeSeconds = 0;
    long nodePeak = 0;
    for (int64_t run = 0; run < state.iterations(); ++run) {
        auto node = runProgram({ "node", nodeScript().string(), webRoot(), "once", file.string() });
        nodeSeconds += node.seconds;
        nodePeak = std::max(nodePeak, node.peakKilobytes);
    }
    auto runs = static_cast<double>(state.iterations());
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024;
    state.counters["node_s"] = nodeSeconds / runs;
    state.counters["node_peak_MB"] = static_cast<double>(nodePeak) / 1024;
    if (nodeSeconds > 0)
        state.counters["vs_node"] = seconds / nodeSeconds;
}
BENCHMARK(previewCommand)->Arg(1)->Arg(5)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

const std::vector<fs::path>& thumbnailFiles()
{
    static ostrel::testing::TemporaryFolder folder;
    static const std::vector<fs::path> files = [] {
        std::vector<fs::path> result;
        const auto& text = mixedDocument();
        for (int index = 0; index < 500; ++index) {
            size_t start = static_cast<size_t>(index) * 997 % (text.size() - 40000);
            result.push_back(folder.write("doc" + std::to_string(index) + ".md", text.substr(start, 20000 + index * 37)));
        }
        return result;
    }();
    return files;
}

// Read, parse, draw and encode one 256-pixel thumbnail, in process.
void thumbnailPerFile(benchmark::State& state)
{
    const auto& files = thumbnailFiles();
    ostrel::testing::TemporaryFolder output;
    auto png = (output / "t.png").string();
    size_t index = 0;
    for (auto _ : state) {
        auto text = ThumbnailText::read(files[index++ % files.size()], 24);
        auto page = ThumbnailDrawing::pageSize({ 256, 256 });
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 256);
        cairo_t* context = cairo_create(surface);
        ThumbnailDrawing::draw(text, { 0, 0, page.width, page.height }, context);
        cairo_destroy(context);
        cairo_surface_write_to_png(surface, png.c_str());
        cairo_surface_destroy(surface);
    }
}
BENCHMARK(thumbnailPerFile)->Unit(benchmark::kMicrosecond)->Iterations(500);

// The thumbnailer command as a file manager starts it, once per file. The first start after a
// change to the font configuration reads it in full and leaves a digest in the cache folder; the
// others, as on a user's machine, load the digest.
void thumbnailerCommand(benchmark::State& state)
{
    const auto& files = thumbnailFiles();
    auto program = (programFolder().parent_path() / "OstrelMDThumbnail/ostrelmd-thumbnailer").string();
    ostrel::testing::TemporaryFolder output;
    auto png = (output / "t.png").string();
    size_t index = 0;
    for (auto _ : state) {
        auto outcome = runProgram({ program, "-s", "256", files[index++ % files.size()].string(), png });
        if (!outcome.ok) {
            state.SkipWithError("ostrelmd-thumbnailer failed");
            return;
        }
        state.SetIterationTime(outcome.seconds);
    }
}
BENCHMARK(thumbnailerCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

}
