#include <DocumentView/DocumentDetail.h>
#include <DocumentView/DocumentLibrary.h>
#include <DocumentView/DocumentReader.h>
#include <DocumentView/ReaderSession.h>

#include <EditorKit/EditorSession.h>
#include <EditorKit/SourceEditing.h>
#include <FileAccessKit/ScopeManager.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKit/WorkerPool.h>
#include <ProjectKit/LocalProjectStore.h>

#include "BenchNoReader.h"
#include "BenchCommand.h"
#include "BenchDocumentLibrary.h"
#include "BenchMemory.h"
#include "BenchScratch.h"
#include "EditorBenchText.h"

#include <benchmark/benchmark.h>


// Opening a large document (100 MiB of markdown) to the loaded state: the pane's read, decoding
// and bookkeeping, and the editor's open with its buffer; the time, and the peak resident memory
// it takes above what was resident before, against twice the file's size (goal: at most that).
// The peers read the same file through: wc -l (its lines, as a line table is made) and cat.
// The peak counted is this process's alone, with no page: the reader's web process, where a shown
// document's nodes are held, is measured by the reader benchmark's readerOpenMemory.

using namespace ostrel;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t fileBytes = 100 * 1024 * 1024;
constexpr double mebibyte = 1024.0 * 1024.0;

using bench::NoReader;

// The editor's buffer as the toolkit holds it: one copy of the text.
class BufferEditor final : public SourceEditing {
public:
    explicit BufferEditor(const std::string& text)
        : m_text(text)
    {
    }
    std::string text() const override { return m_text; }
    void setText(std::string_view text, bool) override { m_text = text; }
    TextRange selectedRange() const override { return {}; }
    void setSelectedRange(TextRange) override { }
    void setOnTextChange(std::function<void()>) override { }
    EditorFont editorFont() const override { return EditorFont::sfMono; }
    double fontSize() const override { return 13; }
    void perform(const MarkdownCommand&) override { }
    void showFind() override { }

private:
    std::string m_text;
};

const fs::path& largeFile()
{
    static const fs::path file = [] {
        auto folder = bench::scratchFolder("documentload");
        auto path = folder / "large.md";
        bench::writeSectionedMarkdown(path, fileBytes);
        return path;
    }();
    return file;
}

struct Library {
    std::unique_ptr<LocalProjectStore> store = LocalProjectStore::open(/*inMemory=*/true);
    Uuid pointer;
    Library()
    {
        store->addRoot(largeFile().parent_path());
        pointer = store->pointerID(largeFile());
    }
};

// Runs `open` once per iteration from a steady start and reports how far the resident memory
// rose above that start at its peak.
template<class Open, class Settle>
void measurePeak(benchmark::State& state, Open open, Settle settle)
{
    if (!bench::resetPeakResident()) {
        state.SkipWithError("the kernel does not let the peak resident memory be reset");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        bench::resetPeakResident();
        const double before = bench::residentMiB();
        state.ResumeTiming();
        open();
        state.PauseTiming();
        peak = std::max(peak, bench::residentMiB("VmHWM") - before);
        settle();
        state.ResumeTiming();
    }
    const double fileMiB = static_cast<double>(fs::file_size(largeFile())) / mebibyte;
    state.counters["peak_MB"] = peak;
    state.counters["file_MB"] = fileMiB;
    state.counters["twice_file_MB"] = 2 * fileMiB;
}

void OpenLargeToLoaded(benchmark::State& state)
{
    Library library;
    VirtualClock clock;
    Settings settings(clock, bench::scratchFolder("documentload-settings") / "settings.ini");
    WorkerPool pool(2);
    bench::BenchLibrary pane(*library.store);
    NoReader reader;
    ReaderSession session(reader);
    measurePeak(state, [&] {
        DocumentDetail::Environment environment;
        environment.library = &pane;
        environment.session = &session;
        environment.settings = &settings;
        environment.clock = &clock;
        environment.pool = &pool;
        DocumentDetail detail(std::move(environment));
        detail.select(library.pointer);
        MainLoop::runUntil([&] { return detail.state.get().isLoaded(); }, 100000000, std::chrono::seconds(120));
        if (!detail.state.get().isLoaded())
            bench::fail("the large document did not load");
    }, [] { });
}
BENCHMARK(OpenLargeToLoaded)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void OpenLargeInEditor(benchmark::State& state)
{
    Library library;
    VirtualClock clock;
    WorkerPool pool(2);
    ScopeManager scopes(ScopeManager::defaultSoftLimit, [](const fs::path&) { return true; }, [](const fs::path&) { });
    auto location = library.store->location(library.pointer);
    std::shared_ptr<EditorSession> opened;
    measurePeak(state, [&] {
        EditorSession::Environment environment;
        environment.clock = &clock;
        environment.pool = &pool;
        environment.scopes = &scopes;
        environment.makeSourceEditor = [](const std::string& text, EditorFont, double) {
            return std::make_unique<BufferEditor>(text);
        };
        std::shared_ptr<EditorSession> session;
        startDetached(EditorSession::open(location, EditorFont::sfMono, 13, /*autosave=*/false, std::move(environment)),
            [&](Outcome<std::shared_ptr<EditorSession>> opened) { session = opened.hasValue() ? opened.value() : nullptr; });
        MainLoop::runUntil([&] { return session != nullptr; }, 100000000, std::chrono::seconds(120));
        if (!session)
            bench::fail("the large document did not open in the editor");
        opened = session;
    }, [&] {
        // The word count the open starts runs on afterwards; the next opening starts once it is done.
        MainLoop::runUntil([&] { return opened->wordCount().get() > 0; }, 100000000, std::chrono::seconds(600));
        opened.reset();
    });
}
BENCHMARK(OpenLargeInEditor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void peerReading(benchmark::State& state, std::vector<std::string> command)
{
    command.push_back(largeFile().string());
    for (auto _ : state) {
        if (bench::runCommand(command, nullptr, bench::peerTimeout) != 0) {
            state.SkipWithError("the peer did not run");
            return;
        }
    }
}

void WcLinesLarge(benchmark::State& state)
{
    peerReading(state, { "wc", "-l" });
}
BENCHMARK(WcLinesLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void CatLarge(benchmark::State& state)
{
    peerReading(state, { "cat" });
}
BENCHMARK(CatLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}
