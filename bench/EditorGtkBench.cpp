// Typing in a 5 MB document: through the GTK binding, from the buffer edit to the frame that shows it
// (the frame clock's after-paint), and in the real programs, ours and the desktop's own text editor,
// from the key to the window's pixels. Needs a display: run under scripts/with-desktop.
#include <EditorKit/SourceStyler.h>
#include <EditorKit/TextBufferSourceStore.h>
#include <EditorKit/Utf16.h>

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include "BenchMainLoop.h"
#include "EditorBenchText.h"

#include <string>

namespace {

using namespace ostrel;

void drainMainLoop()
{
    while (g_main_context_iteration(nullptr, FALSE)) { }
}

// Runs the main loop until the window's frame clock has painted a frame: the keystroke's change laid
// out and drawn, which is what a person waits for.
void runUntilPainted(GtkWidget* widget)
{
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    if (!clock)
        bench::fail("the window has no frame clock");
    bool painted = false;
    gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
    bench::waitFor([&] { return painted; }, [] { return "the frame that shows the keystroke"; }, std::chrono::seconds(10));
    g_signal_handler_disconnect(clock, handler);
}

// The time between two keys of a quick typist, untimed, the main loop running: the frame clock paces
// frames, and a key that comes the moment a frame is drawn waits for the next one.
void betweenKeys(benchmark::State& state)
{
    state.PauseTiming();
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    bench::iterateUntil([&] { return std::chrono::steady_clock::now() >= until; }, std::chrono::seconds(1));
    state.ResumeTiming();
}

// A window showing a 5 MB document scrolled to its middle, with the styling bound to its buffer.
struct ShownDocument {
    GtkWidget* window = nullptr;
    GtkTextView* view = nullptr;
    GtkTextBuffer* buffer = nullptr;

    ShownDocument()
    {
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
        GtkWidget* scroller = gtk_scrolled_window_new();
        view = GTK_TEXT_VIEW(gtk_text_view_new());
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(view));
        gtk_window_set_child(GTK_WINDOW(window), scroller);
        buffer = gtk_text_view_get_buffer(view);
        const std::string text = toUtf8(bench::markdownText(5 * 1024 * 1024));
        gtk_text_buffer_set_text(buffer, text.data(), int(text.size()));
        gtk_window_present(GTK_WINDOW(window));
        drainMainLoop();
    }
    ~ShownDocument() { gtk_window_destroy(GTK_WINDOW(window)); }

    // The character offset of the first `needle` after the middle of the text.
    int middleOffset(const char* needle)
    {
        GtkTextIter at, found, end;
        gtk_text_buffer_get_iter_at_offset(buffer, &at, gtk_text_buffer_get_char_count(buffer) / 2);
        gtk_text_buffer_get_end_iter(buffer, &end);
        if (!gtk_text_iter_forward_search(&at, needle, GTK_TEXT_SEARCH_TEXT_ONLY, &found, nullptr, &end))
            return 0;
        return gtk_text_iter_get_offset(&found);
    }
};

// The keystroke: the buffer inserts a character where the caret is, the binding hands its edit to the
// styler and the styler restyles the paragraph.
void typeCharacter(ShownDocument& document, TextBufferSourceStore& store, SourceStyler& styler, int at)
{
    GtkTextIter iter;
    gtk_text_buffer_get_iter_at_offset(document.buffer, &iter, at);
    gtk_text_buffer_insert(document.buffer, &iter, "x", 1);
    for (const auto& edit : store.takeEdits())
        styler.edited(edit.replaced, edit.newLength);
}

void BM_GtkStyleKeystroke5MB(benchmark::State& state)
{
    if (!gtk_init_check()) {
        state.SkipWithError("no display; run under xvfb-run -a");
        return;
    }
    ShownDocument document;
    TextBufferSourceStore store(document.buffer, { "monospace", 12 }, SourceStyle::standard(), document.view);
    SourceStyler styler(store);
    int at = document.middleOffset("strong words") + 3;
    GtkTextIter caret;
    gtk_text_buffer_get_iter_at_offset(document.buffer, &caret, at);
    gtk_text_buffer_place_cursor(document.buffer, &caret);
    gtk_text_view_scroll_to_iter(document.view, &caret, 0, TRUE, 0, 0.5);
    drainMainLoop();
    styler.restyleAll();
    drainMainLoop();
    for (auto _ : state) {
        typeCharacter(document, store, styler, at);
        ++at;
        runUntilPainted(GTK_WIDGET(document.view));
        betweenKeys(state);
    }
}
BENCHMARK(BM_GtkStyleKeystroke5MB)->Unit(benchmark::kMillisecond)->Iterations(200);

}

// --- The source editor controller: a typed character in a 5 MB document, through the text view's own
// typing path, to the styled paragraph, the focus refresh and the text-change report.
#include <EditorKit/SourceTextController.h>

namespace {

void BM_SourceEditorKeystroke5MB(benchmark::State& state)
{
    if (!gtk_init_check()) {
        state.SkipWithError("no display; run under xvfb-run -a");
        return;
    }
    const bool reportsText = state.range(0) != 0;
    const bool focusMode = state.range(0) == 2;
    const std::string text = toUtf8(bench::markdownText(5 * 1024 * 1024));
    SourceTextController editor(text, EditorFont::menlo, 13);
    std::size_t reports = 0;
    if (reportsText)
        editor.setOnTextChange([&] { ++reports; });
    editor.setFocusesParagraph(focusMode);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_child(GTK_WINDOW(window), editor.widget());
    gtk_window_present(GTK_WINDOW(window));
    drainMainLoop();
    const auto middle = editor.utf16Text().find(u"strong words", editor.utf16Text().size() / 2);
    editor.setSelectedRange({ middle == std::u16string_view::npos ? 0 : middle + 3, 0 });
    editor.scrollTo(int(editor.lineIndex().line(std::ptrdiff_t(editor.selectedRange().location))));
    drainMainLoop();
    for (auto _ : state) {
        g_signal_emit_by_name(editor.textView(), "insert-at-cursor", "x");
        runUntilPainted(editor.widget());
        betweenKeys(state);
    }
    benchmark::DoNotOptimize(reports);
    gtk_window_destroy(GTK_WINDOW(window));
}
// 0: no text-change listener; 1: with one, as the editor session attaches; 2: and focus mode on.
BENCHMARK(BM_SourceEditorKeystroke5MB)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(100);

// A scroll step in the source editor of a 5 MB document, from the view's new place to the frame that
// shows it: the styler styles what comes into its window around the visible text. The argument is
// the step in pixels: a wheel notch, or a frame of a fast fling or scrollbar drag that lands beyond
// everything styled so far. Counter "main_thread_cpu_ms": the main thread's processor time per step,
// which other load on the machine does not inflate.
void BM_SourceEditorScrollStep5MB(benchmark::State& state)
{
    if (!gtk_init_check()) {
        state.SkipWithError("no display; run under xvfb-run -a");
        return;
    }
    const std::string text = toUtf8(bench::markdownText(5 * 1024 * 1024));
    SourceTextController editor(text, EditorFont::menlo, 13);
    editor.setOnTextChange([] { });
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_child(GTK_WINDOW(window), editor.widget());
    gtk_window_present(GTK_WINDOW(window));
    drainMainLoop();
    editor.scrollTo(int(editor.lineIndex().lineCount() / 4));
    drainMainLoop();
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(editor.scrollView());
    const double step = double(state.range(0));
    double cpu = 0;
    for (auto _ : state) {
        const double started = bench::threadCpuMilliseconds();
        gtk_adjustment_set_value(vertical, gtk_adjustment_get_value(vertical) + step);
        runUntilPainted(editor.widget());
        cpu += bench::threadCpuMilliseconds() - started;
        betweenKeys(state);
    }
    state.counters["main_thread_cpu_ms"] = benchmark::Counter(cpu / double(state.iterations()));
    gtk_window_destroy(GTK_WINDOW(window));
}
BENCHMARK(BM_SourceEditorScrollStep5MB)->Arg(71)->Arg(6000)->Unit(benchmark::kMillisecond)->Iterations(60);

}

#ifdef OSTREL_BENCH_TYPING
// --- Typing as a person waits for it: keys pressed through the X server into the real programs, ours
// and the desktop's own text editor (the peer), on the same 5 MB file, each key timed to the first
// frame of the window that shows it (TypingProbe). The two programs take turns, a few keys each, so
// that a machine that gets busier or quieter weighs on both alike. "Busy": every other core runs a
// busy loop the benchmark starts and stops.
#include "BenchMemory.h"
#include "BenchProgram.h"
#include "BenchCommand.h"
#include "BenchScratch.h"
#include "TypingProbe.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class TypingPane { sourceEdit, richTextEdit, split };

constexpr int kTypingRounds = 8;
constexpr int kKeysPerTurn = 10;
// A key that shows nothing within this is counted as never drawn.
constexpr auto kUndrawnAfter = 10s;
// How much longer the probe looks at a window after such a key, to tell a late key from a lost one.
constexpr auto kLateLookFor = 30s;
// Before each key the window has drawn nothing for this long: what the last key set off has been
// shown, and a person types on.
constexpr auto kQuietBeforeKey = 400ms;
// In the pausing runs, a person stops typing halfway through each turn for longer than the autosave's
// quiet period (2 s), so the save and what follows it run while the next keys come. Such a turn has
// one key more, so that it leaves one more character and the text at each pause differs from the one
// saved at the last (a text typed back to the one saved drops its autosave).
constexpr int kPauseBeforeKey = 5;
constexpr auto kPause = 2500ms;
constexpr int kWindowWidth = 1200;
constexpr int kWindowHeight = 900;

// One program under the probe: started with its own user folders, stopped at the end.
using TypedProgram = bench::SpawnedProgram;

// Busy loops on the other cores while it lives.
class BusyCores {
public:
    explicit BusyCores(int count)
    {
        for (int index = 0; index < count; ++index) {
            std::vector<std::string> loop { "sh", "-c", "while :; do :; done" };
            if (pid_t pid = bench::spawnProgram(loop, nullptr); pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyCores()
    {
        for (pid_t pid : m_pids) {
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::vector<pid_t> m_pids;
};

struct TypedWindow {
    std::string name;
    Window window = 0;
    std::vector<double> latencies;
    int undrawn = 0;
    // Of the undrawn keys: those shown after all within kLateLookFor more, and those pressed while
    // the window did not have the keyboard's focus.
    int undrawnShownLate = 0;
    int undrawnUnfocused = 0;
    // In the pausing runs, the keys after the pause.
    std::vector<double> afterPause;
};

// What the run is doing, for a person watching it (a step that hangs says where).
void step(const std::string& text)
{
    std::fprintf(stderr, "typing: %s\n", text.c_str());
}

// Waits until the window has drawn nothing for a second; says so when it was still drawing.
void settleAfter(bench::TypingProbe& probe, const std::string& what)
{
    if (!probe.settle(1s, 180s))
        step("still drawing 180 s after " + what);
}

double loadAverage()
{
    std::ifstream load("/proc/loadavg");
    double minute = 0;
    load >> minute;
    return minute;
}

// Waits for the window of a program that shows `file`: the window placed, its title naming the file,
// then nothing drawn for a second (the document loaded and laid out).
Window shownWindow(bench::TypingProbe& probe, TypedProgram& program, const std::string& name, const std::string& file)
{
    auto window = probe.windowOf(program.pid(), 120s);
    if (!window)
        bench::fail(name + " showed no window within 120 s");
    probe.place(*window, 0, 0, kWindowWidth, kWindowHeight);
    probe.turnTo(*window);
    auto deadline = bench::TypingProbe::Clock::now() + 180s;
    while (probe.title(*window).find(file) == std::string::npos) {
        if (bench::TypingProbe::Clock::now() > deadline)
            bench::fail(name + "'s window never named " + file + " (its title: " + probe.title(*window) + ")");
        std::this_thread::sleep_for(50ms);
    }
    settleAfter(probe, name + " showed " + file);
    step(name + " shows " + file);
    return *window;
}

// Puts the caret at the end of the text with a click at (x, y) and Control-End, and sees a key
// drawn there (then takes it back): a click that came while the window was still busy with the
// document is given again.
void caretToEnd(bench::TypingProbe& probe, Window window, const std::string& name, int x, int y)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        probe.turnTo(window);
        probe.click(window, x, y);
        probe.press(XK_End, /*control=*/true);
        settleAfter(probe, "the caret's move to the end");
        if (probe.keystrokeToFrame(XK_x, 60s)) {
            settleAfter(probe, "a first key");
            probe.keystrokeToFrame(XK_BackSpace, 60s);
            settleAfter(probe, "a first key taken back");
            return;
        }
    }
    bench::fail("keys typed into " + name + " were never shown");
}

// Ours: the mode chosen by its key, then the caret in the source editor, which fills the pane right
// of the sidebar (in Split, the pane's left half).
void readyOurs(bench::TypingProbe& probe, Window window, TypingPane pane)
{
    probe.press(pane == TypingPane::split ? XK_3 : XK_2, /*control=*/true);
    settleAfter(probe, "the mode's key");
    caretToEnd(probe, window, "ostrelmd", pane == TypingPane::split ? kWindowWidth * 45 / 100 : kWindowWidth * 70 / 100,
        kWindowHeight / 2);
    step("ostrelmd ready");
}

// The peer: its text fills the window.
void readyPeer(bench::TypingProbe& probe, Window window)
{
    caretToEnd(probe, window, "gnome-text-editor", kWindowWidth / 2, kWindowHeight / 2);
    step("gnome-text-editor ready");
}

// A turn of keys: a character, then its deletion, and so on, so the document keeps its length;
// with `pauses`, a person's pause halfway through.
void typeTurn(bench::TypingProbe& probe, TypedWindow& typed, bool pauses)
{
    probe.turnTo(typed.window);
    probe.settle(1s, 10s);
    const int keys = kKeysPerTurn + (pauses ? 1 : 0);
    for (int key = 0; key < keys; ++key) {
        // The person pauses whatever the window does meanwhile.
        if (pauses && key == kPauseBeforeKey)
            std::this_thread::sleep_for(kPause);
        probe.settle(kQuietBeforeKey, 5s);
        const bool focused = probe.hasFocus();
        auto took = probe.keystrokeToFrame(key % 2 == 0 ? XK_x : XK_BackSpace, kUndrawnAfter);
        if (took) {
            // Each key's time and when it was pressed (the monotonic clock's seconds, as a profiler
            // records them), to find the slow ones and what ran meanwhile.
            const double pressedAt = std::chrono::duration<double>(probe.lastPressed().time_since_epoch()).count();
            step(typed.name + " key " + std::to_string(typed.latencies.size() + std::size_t(typed.undrawn) + 1) + ": "
                + std::to_string(*took) + " ms, pressed at " + std::to_string(pressedAt) + " s");
            typed.latencies.push_back(*took);
            if (pauses && key >= kPauseBeforeKey)
                typed.afterPause.push_back(*took);
            continue;
        }
        ++typed.undrawn;
        typed.undrawnUnfocused += focused ? 0 : 1;
        auto late = probe.lateFrame(kLateLookFor);
        typed.undrawnShownLate += late ? 1 : 0;
        step("a key in " + typed.name + " showed nothing within 10 s"
            + (late ? ", shown " + std::to_string(int(*late)) + " ms after its press" : ", nor within 30 s more")
            + (focused ? "" : "; the window did not have the keyboard's focus"));
    }
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    auto rank = std::size_t(std::ceil(fraction * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void report(benchmark::State& state, const std::string& prefix, const TypedWindow& typed, double peak)
{
    state.counters[prefix + "median_ms"] = percentile(typed.latencies, 0.5);
    state.counters[prefix + "p90_ms"] = percentile(typed.latencies, 0.9);
    state.counters[prefix + "p99_ms"] = percentile(typed.latencies, 0.99);
    state.counters[prefix + "worst_ms"] = percentile(typed.latencies, 1.0);
    state.counters[prefix + "undrawn"] = typed.undrawn;
    state.counters[prefix + "undrawn_shown_late"] = typed.undrawnShownLate;
    state.counters[prefix + "undrawn_unfocused"] = typed.undrawnUnfocused;
    state.counters[prefix + "peak_MiB"] = peak;
    if (!typed.afterPause.empty()) {
        state.counters[prefix + "after_pause_median_ms"] = percentile(typed.afterPause, 0.5);
        state.counters[prefix + "after_pause_worst_ms"] = percentile(typed.afterPause, 1.0);
    }
}

void BM_Typing(benchmark::State& state, TypingPane pane, bool busy, bool pauses = false)
{
    bench::TypingProbe probe;
    if (!probe.usable()) {
        state.SkipWithError("no display with the XTEST and DAMAGE extensions; run under scripts/with-desktop");
        return;
    }
    const fs::path scratch = bench::scratchFolder(std::string("typing-") + std::to_string(int(pane)) + (busy ? "-busy" : "-quiet"));
    const std::string text = toUtf8(bench::markdownText(5 * 1024 * 1024));
    // Each program edits its own copy of the same file.
    bench::prepareProgramHomes(scratch, text, OSTREL_BENCH_VERSION, pane == TypingPane::sourceEdit ? "markdown" : "richText");

    for (auto _ : state) {
        // One after the other: a window that maps while the other is made ready would take its clicks.
        TypedProgram ours({ OSTREL_BENCH_APP, (scratch / "ours" / "large.md").string() }, scratch / "ours");
        if (ours.pid() <= 0)
            bench::fail("could not start " OSTREL_BENCH_APP);
        TypedWindow ourWindow { "ostrelmd", shownWindow(probe, ours, "ostrelmd", "large.md") };
        readyOurs(probe, ourWindow.window, pane);
        TypedProgram peer({ "gnome-text-editor", "--standalone", (scratch / "peer" / "large.md").string() }, scratch / "peer");
        if (peer.pid() <= 0) {
            state.SkipWithError("could not start gnome-text-editor (scripts/bench installs it)");
            return;
        }
        TypedWindow peerWindow { "gnome-text-editor", shownWindow(probe, peer, "gnome-text-editor", "large.md") };
        readyPeer(probe, peerWindow.window);

        double load = 0;
        const double oursBefore = ours.processorSeconds(), peerBefore = peer.processorSeconds();
        {
            std::optional<BusyCores> cores;
            if (busy)
                cores.emplace(std::max(1, int(std::thread::hardware_concurrency()) - 1));
            for (int round = 0; round < kTypingRounds; ++round) {
                typeTurn(probe, ourWindow, pauses);
                typeTurn(probe, peerWindow, pauses);
                step("round " + std::to_string(round + 1) + " of " + std::to_string(kTypingRounds) + " typed");
            }
            load = loadAverage();
        }
        const double oursTyping = ours.processorSeconds() - oursBefore, peerTyping = peer.processorSeconds() - peerBefore;
        if (ourWindow.latencies.empty() || peerWindow.latencies.empty())
            bench::fail("no key was drawn in " + std::string(ourWindow.latencies.empty() ? "ostrelmd" : "gnome-text-editor")
                + ": the keys did not reach its text");
        state.SetIterationTime(percentile(ourWindow.latencies, 0.5) / 1000.0);
        report(state, "", ourWindow, ours.peakMiB());
        report(state, "peer_", peerWindow, peer.peakMiB());
        // What each program's process worked while its keys and the other's were typed: work that
        // takes the processor from the drawing on a busy machine.
        state.counters["typing_cpu_s"] = oursTyping;
        state.counters["peer_typing_cpu_s"] = peerTyping;
        state.counters["load_1min"] = load;
    }
}

BENCHMARK_CAPTURE(BM_Typing, SourceEditQuiet5MB, TypingPane::sourceEdit, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Typing, SourceEditBusy5MB, TypingPane::sourceEdit, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
// Typed back and forth, the text keeps returning to the one saved, so those runs never autosave;
// here each turn pauses past the autosave's delay and goes on typing while the save runs.
BENCHMARK_CAPTURE(BM_Typing, SourceEditQuietPausing5MB, TypingPane::sourceEdit, false, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Typing, SourceEditBusyPausing5MB, TypingPane::sourceEdit, true, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
// At 5 MB a document opens in the source editor even when rich text is chosen (the default).
BENCHMARK_CAPTURE(BM_Typing, RichTextEditQuiet5MB, TypingPane::richTextEdit, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Typing, RichTextEditBusy5MB, TypingPane::richTextEdit, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Typing, SplitQuiet5MB, TypingPane::split, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Typing, SplitBusy5MB, TypingPane::split, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}

#endif
