// Typing in split mode: a keystroke in the source editor of a 5 MB document to the reader beside
// it having rendered the change, through the real pane, its editor session and the reader page
// (the system clock, so the preview's quiet period after typing is part of it). Counters: the
// keystroke itself ("keystroke_ms", and the main thread's CPU time for it, "keystroke_cpu_ms",
// which load on the machine does not inflate), the update after the quiet period, from the pane handing the
// new text to the reader to the page's "rendered" ("update_ms"), and to the page laid out
// ("update_laid_out_ms"); the document's first render ("first_render_ms") and the page's
// markdown-to-HTML step for the whole text ("page_markdown_render_ms"), which an update renders
// only around the edit; and the longest turn of the main loop from after the keystroke to the
// page's "rendered" ("longest_turn_ms"), which a key typed then would wait for, and the same without
// the time spent drawing frames ("longest_turn_outside_frames_ms"). Typed: a letter
// (argument 0), or a line break (1), which moves the lines of everything below it. Needs a display:
//   scripts/bench splitpreview
#include <DocumentView/DocumentDetail.h>
#include <DocumentView/DocumentPaneView.h>
#include <DocumentView/LoadedPaneView.h>
#include <DocumentView/PaneEditors.h>
#include <DocumentView/ReaderSession.h>
#include <DocumentView/WebDocumentReader.h>

#include <EditorKit/SourceTextController.h>
#include <EditorKit/Utf16.h>
#include <FileAccessKit/ScopeManager.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/WorkerPool.h>
#include <ProjectKit/LocalProjectStore.h>
#include <RenderKit/ReaderController.h>

#include "BenchCommand.h"
#include "BenchMainLoop.h"
#include "BenchDocumentLibrary.h"
#include "BenchScratch.h"
#include "BenchWindowPane.h"
#include "EditorBenchText.h"

#include <adwaita.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>

using namespace ostrel;

namespace {

namespace fs = std::filesystem;
using Mode = WindowState::Mode;
using Moment = std::chrono::steady_clock::time_point;

double millisecondsBetween(Moment from, Moment to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}


double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The folder of the 5 MB document, written once before the library watches it.
const fs::path& notesFolder()
{
    static const fs::path folder = [] {
        auto folder = bench::scratchFolder("split");
        std::ofstream(folder / "field-notes.md", std::ios::binary) << toUtf8(bench::markdownText(5 * 1024 * 1024));
        return folder;
    }();
    return folder;
}

// The window's pane over the 5 MB document's folder, to open it in split mode.
struct SplitPane : bench::WindowPane {
    double firstRender = 0;

    SplitPane()
        : WindowPane(notesFolder(), notesFolder())
    {
    }

    ReaderController& reader() { return webReader.controller(); }

    // Opens the document in split mode (or `mode`) with the caret in the middle of the text, on screen.
    SourceTextController* open(Mode mode = Mode::split)
    {
        auto pointer = store->pointerID(notesFolder() / "field-notes.md");
        pane->select(pointer);
        if (!bench::iterateUntil([&] { return pane->state.get().isLoaded() && pane->state.get().location.pointerID == pointer; }))
            bench::fail("the document did not load");
        pane->mode.set(mode);
        if (!bench::iterateUntil([&] { return view->loaded().editorHalf() == "editor" && pane->editor.get(); }))
            bench::fail("the editor did not open beside the reader");
        auto* editor = sourceTextController(*pane->editor.get());
        if (!editor || !bench::iterateUntil([&] { return view->loaded().editorWidget() == editor->widget(); }))
            bench::fail("the source editor is not shown");
        const auto selected = std::chrono::steady_clock::now();
        if (mode == Mode::split && !bench::iterateUntil([&] { return reader().sequence() > 0 && reader().lastRenderedSequence() == reader().sequence(); },
                std::chrono::seconds(600)))
            bench::fail("the reader did not render the document (ready " + std::to_string(reader().isReady()) + ", sequence "
                + std::to_string(reader().sequence()) + ", rendered " + std::to_string(reader().lastRenderedSequence()) + ", recoveries "
                + std::to_string(reader().recoveries()) + ")");
        // A long text goes into the editor by pieces; keys wait until it is all in.
        if (!bench::iterateUntil([&] { return !editor->filling(); }))
            bench::fail("the source editor did not take the whole text");
        const auto middle = editor->utf16Text().find(u"strong words", editor->utf16Text().size() / 2);
        editor->setSelectedRange({ middle == std::u16string_view::npos ? 0 : middle + 3, 0 });
        editor->scrollTo(int(editor->lineIndex().line(std::ptrdiff_t(editor->selectedRange().location))));
        gtk_widget_grab_focus(GTK_WIDGET(editor->textView()));
        firstRender = millisecondsBetween(selected, std::chrono::steady_clock::now());
        // The page lays out the whole document once; the first keystroke must not wait for that.
        if (mode == Mode::split)
            layOutPage();
        settle();
        return editor;
    }

    // Lets the views lay out and draw, and everything queued run, before the next keystroke.
    void settle()
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        bench::iterateUntil([&] { return std::chrono::steady_clock::now() > until; });
    }

    // The page's own time to turn `markdown` into HTML, the first step of every update.
    double pageMarkdownRender(const std::string& markdown)
    {
        std::optional<double> milliseconds;
        startDetached(reader().runInPage("var started = performance.now();"
                                         "OstrelRender.render(markdown, { lineOffset: 0, rawHtml: 'allow' });"
                                         "return performance.now() - started;",
                          { { "markdown", markdown } }),
            [&](auto outcome) {
                milliseconds = outcome.hasValue() && outcome.value().is_number() ? outcome.value().template get<double>() : -1.0;
            });
        bench::iterateUntil([&] { return milliseconds.has_value(); }, std::chrono::seconds(600));
        return milliseconds.value_or(-1);
    }

    void layOutPage()
    {
        bool done = false;
        startDetached(reader().runInPage("return document.documentElement.offsetHeight;"), [&](auto) { done = true; });
        bench::iterateUntil([&] { return done; }, std::chrono::seconds(600));
    }
};

void SplitKeystrokeToPreview5MB(benchmark::State& state)
{
    if (!gtk_init_check()) {
        state.SkipWithError("no display; run under scripts/with-desktop");
        return;
    }
    adw_init();
    SplitPane split;
    SourceTextController* editor = split.open();
    const char* typedText = state.range(0) == 0 ? "x" : "\n";

    std::optional<Moment> handedOver;
    auto watching = split.pane->state.observe([&](const LoadState&) { handedOver = std::chrono::steady_clock::now(); });
    std::vector<double> keystrokes, keystrokesCpu, updates, laidOut, longestTurns, longestOwnTurns;
    bench::TurnWatch turns;
    turns.setFrameClock(G_OBJECT(gtk_widget_get_frame_clock(editor->widget())));
    for (auto _ : state) {
        handedOver.reset();
        const int before = split.reader().sequence();
        const auto typed = std::chrono::steady_clock::now();
        const double typedCpu = bench::threadCpuMilliseconds();
        g_signal_emit_by_name(editor->textView(), "insert-at-cursor", typedText);
        keystrokesCpu.push_back(bench::threadCpuMilliseconds() - typedCpu);
        keystrokes.push_back(millisecondsBetween(typed, std::chrono::steady_clock::now()));
        turns.restart();
        if (!bench::iterateUntil([&] { return split.reader().sequence() > before && split.reader().lastRenderedSequence() == split.reader().sequence(); },
                std::chrono::seconds(600))) {
            auto message = "the reader did not render the typed change (sequence " + std::to_string(before) + " then "
                + std::to_string(split.reader().sequence()) + ", rendered " + std::to_string(split.reader().lastRenderedSequence())
                + (handedOver ? ", handed over)" : ", not handed over)");
            state.SkipWithError(message.c_str());
            return;
        }
        const auto rendered = std::chrono::steady_clock::now();
        longestTurns.push_back(turns.longestMilliseconds());
        longestOwnTurns.push_back(turns.longestOutsideFramesMilliseconds());
        state.SetIterationTime(millisecondsBetween(typed, rendered) / 1000);
        if (handedOver)
            updates.push_back(millisecondsBetween(*handedOver, rendered));
        split.layOutPage();
        if (handedOver)
            laidOut.push_back(millisecondsBetween(*handedOver, std::chrono::steady_clock::now()));
        split.settle();
    }
    state.counters["keystroke_ms"] = median(keystrokes);
    state.counters["keystroke_cpu_ms"] = median(keystrokesCpu);
    state.counters["update_ms"] = median(updates);
    state.counters["update_laid_out_ms"] = median(laidOut);
    state.counters["longest_turn_ms"] = median(longestTurns);
    state.counters["longest_turn_outside_frames_ms"] = median(longestOwnTurns);
    state.counters["first_render_ms"] = split.firstRender;
    state.counters["page_markdown_render_ms"] = split.pageMarkdownRender(toUtf8(editor->utf16Text()));
    state.counters["quiet_period_ms"] = std::chrono::duration<double, std::milli>(EditorSession::previewDelay).count();
}
BENCHMARK(SplitKeystrokeToPreview5MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);


// The autosave after a keystroke in the 5 MB document, in Edit (argument 0) or Split (1): the longest
// turn of the main loop from after the keystroke to the state saved ("longest_turn_ms", and without the time
// spent drawing frames, "longest_turn_outside_frames_ms"), which a key typed then would wait for, and
// the main thread's processor time over that span ("main_thread_cpu_ms"): the preview, the word count
// and the save all hand a long text to workers. The iteration's time is the keystroke to saved, the
// autosave's quiet period ("quiet_period_ms") included.
void Autosave5MB(benchmark::State& state)
{
    if (!gtk_init_check()) {
        state.SkipWithError("no display; run under scripts/with-desktop");
        return;
    }
    adw_init();
    SplitPane pane;
    SourceTextController* editor = pane.open(state.range(0) == 0 ? Mode::edit : Mode::split);
    std::vector<double> longestTurns, longestOwnTurns, cpu;
    bench::TurnWatch turns;
    turns.setFrameClock(G_OBJECT(gtk_widget_get_frame_clock(editor->widget())));
    for (auto _ : state) {
        auto session = pane.pane->editor.get();
        const auto typed = std::chrono::steady_clock::now();
        const double typedCpu = bench::threadCpuMilliseconds();
        g_signal_emit_by_name(editor->textView(), "insert-at-cursor", "x");
        // The keystroke's own work is measured apart (SplitKeystrokeToPreview5MB).
        turns.restart();
        if (session->state().get().kind != SaveState::Kind::edited) {
            state.SkipWithError("the keystroke did not make the document edited");
            return;
        }
        if (!bench::iterateUntil([&] { return session->state().get().kind == SaveState::Kind::saved; }, std::chrono::seconds(120))) {
            state.SkipWithError("the autosave did not finish");
            return;
        }
        cpu.push_back(bench::threadCpuMilliseconds() - typedCpu);
        longestTurns.push_back(turns.longestMilliseconds());
        longestOwnTurns.push_back(turns.longestOutsideFramesMilliseconds());
        state.SetIterationTime(millisecondsBetween(typed, std::chrono::steady_clock::now()) / 1000);
        pane.settle();
    }
    state.counters["longest_turn_ms"] = median(longestTurns);
    state.counters["longest_turn_outside_frames_ms"] = median(longestOwnTurns);
    state.counters["main_thread_cpu_ms"] = median(cpu);
    state.counters["quiet_period_ms"] = std::chrono::duration<double, std::milli>(EditorSession::autosaveDelay).count();
}
BENCHMARK(Autosave5MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}
