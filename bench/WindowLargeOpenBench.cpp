// Opening a 200 MiB markdown file in the window's pane: the real pane and its views in a window,
// the reader page and, in split mode, the real source editor beside it. Counters: the peak of
// this process's resident memory above what was resident before the document was chosen
// ("peak_MB"), against the file's size ("file_MB") and twice that ("twice_file_MB", the goal: at
// most that), with the time to the start of the document on screen. The web page's own process
// is not counted. Opened in the reader (argument 0), in split mode with the editor (1), or in the
// source editor alone (2).
// OSTREL_BENCH_LARGE_MIB sets another size: the web process takes many times the file, and a
// smaller one keeps it within a shared machine's memory. Needs a display:
//   scripts/bench windowlargeopen
#include <DocumentView/DocumentDetail.h>
#include <DocumentView/DocumentPaneView.h>
#include <DocumentView/LoadedPaneView.h>
#include <DocumentView/PaneEditors.h>
#include <DocumentView/ReaderSession.h>
#include <DocumentView/WebDocumentReader.h>

#include <EditorKit/EditorSession.h>
#include <FileAccessKit/ScopeManager.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/WorkerPool.h>
#include <ProjectKit/LocalProjectStore.h>
#include <RenderKit/ReaderController.h>

#include "BenchCommand.h"
#include "BenchDocumentLibrary.h"
#include "BenchMainLoop.h"
#include "BenchMemory.h"
#include "BenchScratch.h"
#include "EditorBenchText.h"
#include "BenchWindowPane.h"

#include <adwaita.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace ostrel;

namespace {

namespace fs = std::filesystem;
using Mode = WindowState::Mode;

constexpr std::size_t defaultMiB = 200;
constexpr double mebibyte = 1024.0 * 1024.0;

std::size_t fileBytes()
{
    std::size_t mebibytes = defaultMiB;
    if (const char* asked = std::getenv("OSTREL_BENCH_LARGE_MIB"); asked && std::atoi(asked) > 0)
        mebibytes = static_cast<std::size_t>(std::atoi(asked));
    return mebibytes * 1024 * 1024;
}

fs::path largeFile()
{
    static const fs::path file = [] {
        auto path = bench::scratchFolder("windowlargeopen") / "large.md";
        bench::writeSectionedMarkdown(path, fileBytes());
        return path;
    }();
    return file;
}

// The window's pane over the large file's folder, its reader page ready.
struct LargeWindow : bench::WindowPane {
    LargeWindow()
        : WindowPane(bench::scratchFolder("windowlargeopen-settings"), largeFile().parent_path())
    {
        if (!bench::iterateUntil([&] { return webReader.controller().isReady(); }))
            bench::fail("the reader page did not start");
    }

    // Whether the page shows the start of a document.
    bool pageShowsText()
    {
        std::optional<bool> shown;
        startDetached(webReader.controller().runInPage("return document.getElementById('content').childElementCount > 0;"),
            [&](auto outcome) { shown = outcome.hasValue() && outcome.value().is_boolean() && outcome.value().template get<bool>(); });
        bench::iterateUntil([&] { return shown.has_value(); }, std::chrono::seconds(60));
        return shown.value_or(false);
    }

    // The word count the editor's open starts runs on afterwards: the window goes once it is done.
    void settle()
    {
        if (auto editor = pane->editor.get())
            bench::waitFor([&] { return editor->wordCount().get() > 0; }, [] { return "the editor's word count"; },
                std::chrono::minutes(10));
    }

    // Chooses the document and waits until its start is on screen: on the page, in the editor
    // (split and edit modes), or both.
    void open(Mode mode)
    {
        pane->mode.set(mode);
        auto pointer = store->pointerID(largeFile());
        pane->select(pointer);
        bench::waitFor([&] { return pane->state.get().isLoaded() && pane->state.get().location.pointerID == pointer; },
            [] { return "the document to load"; });
        if (mode != Mode::read) {
            bench::waitFor([&] { return view->loaded().editorHalf() == "editor" && view->loaded().editorWidget() != nullptr; },
                [] { return "the editor"; });
        }
        if (mode == Mode::edit)
            return;
        bench::waitFor([&] { return webReader.controller().sequence() > 0 && pageShowsText(); },
            [] { return "the start of the document on the page"; });
    }
};

void WindowOpenLarge(benchmark::State& state)
{
    if (!gtk_init_check()) {
        state.SkipWithError("no display");
        return;
    }
    adw_init();
    const Mode modes[] = { Mode::read, Mode::split, Mode::edit };
    const Mode mode = modes[state.range(0)];
    const double fileMiB = static_cast<double>(fs::file_size(largeFile())) / mebibyte;
    if (!bench::resetPeakResident()) {
        state.SkipWithError("the kernel does not let the peak resident memory be reset");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<LargeWindow>();
        malloc_trim(0);
        bench::resetPeakResident();
        const double before = bench::residentMiB();
        state.ResumeTiming();
        window->open(mode);
        state.PauseTiming();
        peak = std::max(peak, bench::residentMiB("VmHWM") - before);
        window->settle();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["file_MB"] = fileMiB;
    state.counters["twice_file_MB"] = 2 * fileMiB;
}
BENCHMARK(WindowOpenLarge)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}
