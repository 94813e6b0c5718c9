// Reader page timings to the end of layout; needs a display: xvfb-run -a build/dev/bench/ostrel-bench-reader
#include <RenderKit/ReaderWebView.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <gtk/gtk.h>

#include <memory>

namespace {

using namespace ostrel;

struct Reader {
    Reader()
    {
        gtk_init();
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 900, 1000);
        view = std::make_unique<ReaderWebView>();
        gtk_window_set_child(GTK_WINDOW(window), view->widget());
        gtk_window_present(GTK_WINDOW(window));
        view->controller().onEvent = [this](const ReaderEvent& event) {
            if (auto* rendered = std::get_if<ReaderEvent::Rendered>(&event.value))
                lastRendered = rendered->sequence;
        };
        iterateUntil([&] { return view->controller().isReady(); });
    }
    template<class Done>
    void iterateUntil(Done done)
    {
        while (!done())
            g_main_context_iteration(nullptr, TRUE);
    }
    // Presents and waits for the page's "rendered" of that presentation, then for the page's
    // layout: reading the page's height makes the engine finish laying it out, as the first
    // paint must.
    void present(ReaderDocument document)
    {
        bool finished = false;
        startDetached(view->controller().present(std::move(document)), [&](auto) { finished = true; });
        iterateUntil([&] { return finished && lastRendered == view->controller().sequence(); });
        bool laidOut = false;
        startDetached(view->runInPage("return document.documentElement.offsetHeight;", nlohmann::json::object()),
            [&](auto) { laidOut = true; });
        iterateUntil([&] { return laidOut; });
    }

    GtkWidget* window = nullptr;
    std::unique_ptr<ReaderWebView> view;
    int lastRendered = -1;
};

Reader& reader()
{
    static Reader shared;
    return shared;
}

// About 1 MB of headings, inline markup, code and tables; `name` makes every block differ
// between documents, so no work of one can be reused for another.
std::string megabyteDocument(const std::string& name = "A")
{
    std::string text;
    for (int section = 0; text.size() < 1024 * 1024; ++section) {
        std::string number = std::to_string(section);
        text += "## Section " + number + " of " + name + "\n\n";
        text += "Some *emphasis*, `code` and a [link](https://example.com/" + name + "/" + number + ").\n\n";
        text += "```cpp\nint value = " + number + "; // " + name + "\n```\n\n| a | b |\n|---|---|\n| " + name + " | " + number
            + " |\n\n";
    }
    return text;
}

// Selecting documents in turn: every presentation, in every repetition, shows a document the page
// has never shown, under an identity it has never seen.
void BM_SelectionToRendered(benchmark::State& state)
{
    auto& page = reader();
    static int identity = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string markdown = megabyteDocument("D" + std::to_string(identity));
        bytes += static_cast<int64_t>(markdown.size());
        state.ResumeTiming();
        page.present({ std::move(markdown), "selection-" + std::to_string(identity++), std::nullopt });
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SelectionToRendered)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneLineUpdateToRendered(benchmark::State& state)
{
    auto& page = reader();
    std::string markdown = megabyteDocument();
    page.present({ markdown, "update", std::nullopt });
    static int version = 0;
    for (auto _ : state) {
        std::string changed = markdown;
        changed.insert(0, "Version " + std::to_string(version++) + "\n\n");
        page.present({ std::move(changed), "update", std::nullopt });
    }
}
BENCHMARK(BM_OneLineUpdateToRendered)->Unit(benchmark::kMillisecond)->UseRealTime();

}
