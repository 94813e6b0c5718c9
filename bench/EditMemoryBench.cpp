// The editing process's peak memory on a long document, against the desktop's own text editor (the
// peer) on the same file in the same run. Each real program opens its own copy of the file, shows
// it, takes a line of typing (so that the preview, the word count and the autosave that follow
// typing run too) and is left until it is idle; the peak of its resident memory (VmHWM) is read
// then. Ours in the source editor (editor style Markdown, Edit), with rich text chosen (Edit) and in
// Split; 5 MB and 50 MB. Counters: "peak_MiB", "peer_peak_MiB" (when the peer is installed),
// "file_MiB" and "peak_per_file" (the peak over the file's size). Keys and clicks go through
// xdotool, as the journeys' do. Needs a display:
//   scripts/bench editmemory
#include "BenchCommand.h"
#include "BenchMemory.h"
#include "BenchProgram.h"
#include "BenchScratch.h"
#include "EditorBenchText.h"

#include <EditorKit/Utf16.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace ostrel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Pane { sourceEdit, richTextEdit, split };

constexpr int kWindowWidth = 1200;
constexpr int kWindowHeight = 900;
constexpr double mebibyte = 1024.0 * 1024.0;

// What xdotool printed, or nothing when it failed (or took longer than `limit`).
std::optional<std::string> xdotool(std::vector<std::string> arguments, const fs::path& scratch,
    std::chrono::seconds limit = 60s)
{
    arguments.insert(arguments.begin(), "xdotool");
    const fs::path output = scratch / "xdotool.out";
    if (bench::runCommand(std::move(arguments), nullptr, limit, output.c_str()) != 0)
        return std::nullopt;
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The processor time the process has used, in clock ticks; none once it is gone.
std::optional<long long> processorTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    // The fields after the command's name, which is in parentheses and may hold spaces.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            user = std::stoll(field);
        if (index == 15) {
            system = std::stoll(field);
            break;
        }
    }
    return user + system;
}

// One program on its copy of the file: started with its own user folders, killed at the end.
class Program : public bench::SpawnedProgram {
public:
    using SpawnedProgram::SpawnedProgram;

    // Waits until the process has used almost no processor time for two seconds: what it set off
    // is done. Says so when it was still busy at the limit.
    void settle(const std::string& after) const
    {
        const auto deadline = Clock::now() + 300s;
        auto quietSince = Clock::now();
        auto last = processorTicks(pid());
        while (Clock::now() < deadline) {
            std::this_thread::sleep_for(250ms);
            auto now = processorTicks(pid());
            if (!now)
                bench::fail("the program ended after " + after);
            // A tick or two a quarter of a second is a caret or a timer, not work.
            if (!last || *now - *last > 2)
                quietSince = Clock::now();
            last = now;
            if (Clock::now() - quietSince >= 2s)
                return;
        }
        std::fprintf(stderr, "editmemory: still busy 300 s after %s\n", after.c_str());
    }
};

// The window of `program` whose title names `file`, placed at the screen's corner.
std::string shownWindow(const Program& program, const std::string& name, const std::string& file, const fs::path& scratch)
{
    const auto deadline = Clock::now() + 180s;
    while (Clock::now() < deadline) {
        if (auto found = xdotool({ "search", "--onlyvisible", "--pid", std::to_string(program.pid()), "--name", file }, scratch)) {
            std::istringstream ids(*found);
            std::string window;
            if (ids >> window) {
                xdotool({ "windowsize", window, std::to_string(kWindowWidth), std::to_string(kWindowHeight) }, scratch);
                xdotool({ "windowmove", window, "0", "0" }, scratch);
                program.settle(name + " showed " + file);
                return window;
            }
        }
        if (!processorTicks(program.pid()))
            bench::fail(name + " ended before it showed " + file);
        std::this_thread::sleep_for(200ms);
    }
    bench::fail(name + " showed no window naming " + file + " within 180 s");
}

// A click at (x, y) of the window, the caret to the end and a line typed there.
void typeLine(const std::string& window, int x, int y, const fs::path& scratch)
{
    xdotool({ "windowactivate", "--sync", window }, scratch);
    xdotool({ "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1" }, scratch);
    xdotool({ "key", "--window", window, "ctrl+End" }, scratch);
    xdotool({ "type", "--window", window, "--delay", "120", " a line typed at the end" }, scratch);
}

// Whether `file` comes to end with the line typed, looked at until `limit` has passed.
bool savedTyping(const fs::path& file, std::chrono::seconds limit)
{
    const std::string typed = " a line typed at the end";
    const auto deadline = Clock::now() + limit;
    for (;;) {
        std::ifstream saved(file, std::ios::binary | std::ios::ate);
        const auto size = std::streamoff(saved.tellg());
        if (saved && size >= std::streamoff(typed.size() + 1)) {
            // Only the end is read: the autosave puts the line there.
            const auto tail = std::min<std::streamoff>(size, 4096);
            std::string end(std::size_t(tail), '\0');
            saved.seekg(size - tail);
            saved.read(end.data(), tail);
            if (end.find(typed) != std::string::npos)
                return true;
        }
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(250ms);
    }
}

std::string markdown(std::size_t bytes)
{
    return toUtf8(bench::markdownText(bytes));
}

void BM_EditMemory(benchmark::State& state, Pane pane, std::size_t mebibytes)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display; run under scripts/with-desktop");
        return;
    }
    const fs::path scratch = bench::scratchFolder("editmemory-" + std::to_string(int(pane)) + "-" + std::to_string(mebibytes));
    const std::string text = markdown(mebibytes * 1024 * 1024);
    bench::prepareProgramHomes(scratch, text, OSTREL_BENCH_VERSION, pane == Pane::richTextEdit ? "richText" : "markdown");
    const std::string peerProgram = "gnome-text-editor";
    bool hasPeer = false;
    for (const char* folder = std::getenv("PATH"); folder && *folder;) {
        const char* end = std::strchr(folder, ':');
        const std::string path(folder, end ? std::size_t(end - folder) : std::strlen(folder));
        if (!path.empty() && access((fs::path(path) / peerProgram).c_str(), X_OK) == 0)
            hasPeer = true;
        folder = end ? end + 1 : nullptr;
    }

    double ours = 0;
    for (auto _ : state) {
        {
            Program program({ OSTREL_BENCH_APP, (scratch / "ours" / "large.md").string() }, scratch / "ours");
            if (program.pid() <= 0)
                bench::fail("could not start " OSTREL_BENCH_APP);
            const auto window = shownWindow(program, "ostrelmd", "large.md", scratch);
            xdotool({ "windowactivate", "--sync", window }, scratch);
            xdotool({ "key", "--window", window, pane == Pane::split ? "ctrl+3" : "ctrl+2" }, scratch);
            program.settle("the mode's key");
            // The editor fills the pane right of the sidebar; in Split, the pane's left half.
            typeLine(window, pane == Pane::split ? kWindowWidth * 45 / 100 : kWindowWidth * 70 / 100, kWindowHeight / 2, scratch);
            program.settle("the typing");
            // The autosave comes two seconds after the last key, which a quiet process may not
            // pass before it settles: the file is looked at until it holds the typing.
            if (!savedTyping(scratch / "ours" / "large.md", 120s))
                bench::fail("the typing never reached ostrelmd's text (the autosave did not write it within 120 s)");
            program.settle("the autosave");
            ours = program.peakMiB();
        }
        state.counters["peak_MiB"] = ours;
        if (hasPeer) {
            Program peer({ peerProgram, "--standalone", (scratch / "peer" / "large.md").string() }, scratch / "peer");
            if (peer.pid() <= 0)
                bench::fail("could not start " + peerProgram);
            const auto window = shownWindow(peer, peerProgram, "large.md", scratch);
            typeLine(window, kWindowWidth / 2, kWindowHeight / 2, scratch);
            peer.settle("the typing");
            state.counters["peer_peak_MiB"] = peer.peakMiB();
        }
    }
    const double fileMiB = double(text.size()) / mebibyte;
    state.counters["file_MiB"] = fileMiB;
    state.counters["peak_per_file"] = ours / fileMiB;
    if (!hasPeer)
        std::fprintf(stderr, "editmemory: %s is not installed; the peak stands against the file's size alone\n", peerProgram.c_str());
}

BENCHMARK_CAPTURE(BM_EditMemory, SourceEdit5MB, Pane::sourceEdit, 5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditMemory, RichTextEdit5MB, Pane::richTextEdit, 5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditMemory, Split5MB, Pane::split, 5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditMemory, SourceEdit50MB, Pane::sourceEdit, 50)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditMemory, RichTextEdit50MB, Pane::richTextEdit, 50)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditMemory, Split50MB, Pane::split, 50)->Iterations(1)->Unit(benchmark::kMillisecond);

}
