// Scrolling the card view of 20,000 documents from top to bottom, every screenful waiting for its
// pictures, as a person paging through the library would see them. Reports the peak resident
// memory of the scroll against the thumbnail cache's byte budget. Needs a display:
//   scripts/bench cardscroll
#include <LibraryBrowser/LibraryCardsView.h>
#include <LibraryBrowser/LibraryListPipeline.h>
#include <LibraryBrowser/ThumbnailLoader.h>

#include <PlatformKit/WorkerPool.h>

#include "../OstrelMD/LibraryBrowser/tests/FakeLibrarySource.h"
#include "../OstrelMD/LibraryBrowser/tests/GeneratedLibrary.h"

#include "BenchCommand.h"
#include "BenchMainLoop.h"
#include "BenchMemory.h"
#include "BenchScratch.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <fstream>

using namespace ostrel;

namespace {

constexpr std::size_t kDocuments = 20'000;

// A page of prose, headings and a list: enough lines for a card's whole picture.
std::vector<LibraryDocument> writtenLibrary()
{
    auto folder = bench::scratchFolder("cards");
    auto documents = testing::generatedDocuments(kDocuments);
    for (std::size_t serial = 0; serial < documents.size(); ++serial) {
        auto subfolder = folder / ("folder" + std::to_string(serial % 100));
        std::filesystem::create_directories(subfolder);
        auto file = subfolder / ("doc" + std::to_string(serial) + ".md");
        std::ofstream out(file, std::ios::binary);
        out << "# " << documents[serial].name << "\n\n";
        for (int paragraph = 0; paragraph < 6; ++paragraph) {
            out << "Paragraph " << paragraph << " of document " << serial
                << " runs over a line or two, with *emphasis* and a [link](https://example.org/" << serial << ").\n\n";
            out << "- an item\n- another item\n\n";
        }
        documents[serial].path = file.string();
    }
    return documents;
}


void collectPictures(GtkWidget* widget, std::vector<GtkPicture*>& into)
{
    if (GTK_IS_PICTURE(widget)) {
        into.push_back(GTK_PICTURE(widget));
        return;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collectPictures(child, into);
}

// Every card on screen shows its drawn page.
bool everyCardDrawn(GtkWidget* grid)
{
    std::vector<GtkPicture*> pictures;
    collectPictures(grid, pictures);
    int shown = 0;
    for (auto* picture : pictures) {
        if (!gtk_widget_get_mapped(GTK_WIDGET(picture)))
            continue;
        ++shown;
        if (!gtk_picture_get_paintable(picture))
            return false;
    }
    return shown > 0;
}

// Whether the card of the last row is on screen.
bool lastCardShown(GtkWidget* grid, guint rows)
{
    std::vector<GtkPicture*> pictures;
    collectPictures(grid, pictures);
    for (auto* picture : pictures) {
        GtkWidget* card = gtk_widget_get_parent(gtk_widget_get_parent(GTK_WIDGET(picture)));
        auto* row = card ? static_cast<guint*>(g_object_get_data(G_OBJECT(card), "row")) : nullptr;
        if (row && *row + 1 == rows && gtk_widget_get_mapped(GTK_WIDGET(picture)))
            return true;
    }
    return false;
}

// The cards the grid keeps bound, and of them those on screen.
std::pair<int, int> boundAndShownCards(GtkWidget* grid)
{
    std::vector<GtkPicture*> pictures;
    collectPictures(grid, pictures);
    int shown = 0;
    for (auto* picture : pictures)
        shown += gtk_widget_get_mapped(GTK_WIDGET(picture)) ? 1 : 0;
    return { static_cast<int>(pictures.size()), shown };
}

void ScrollCards20k(benchmark::State& state)
{
    if (!gtk_init_check()) {
        state.SkipWithError("no display; run under scripts/with-desktop");
        return;
    }
    auto documents = writtenLibrary();
    testing::FakeLibrarySource source;
    LibraryListPipeline pipeline(source);
    ThumbnailLoader thumbnails(ThumbnailLoader::drawingPool());
    std::size_t drawRequests = 0;
    LibraryCardsView view(pipeline, [&documents] { return documents; }, thumbnails,
        [&drawRequests](const LibraryDocument& document) -> std::optional<std::filesystem::path> {
            ++drawRequests;
            return document.path;
        });
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 800);
    gtk_window_set_child(GTK_WINDOW(window), view.widget());
    gtk_window_present(GTK_WINDOW(window));
    GtkWidget* grid = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(view.widget()));
    if (!bench::iterateUntil([&] { return everyCardDrawn(grid); }, std::chrono::seconds(60))) {
        gtk_window_destroy(GTK_WINDOW(window));
        state.SkipWithError("the first screen of cards was not drawn");
        return;
    }
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(view.widget()));
    // Each screenful waits for a frame painted after the scroll, so the grid has placed its cards.
    int paints = 0;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    gulong painted = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer count) { ++*static_cast<int*>(count); }), &paints);

    double before = 0;
    double peak = 0;
    bench::HeapFigures heapBefore;
    bench::HeapFigures heap;
    int screens = 0;
    int slowScreens = 0;
    for (auto _ : state) {
        before = bench::residentMiB();
        heapBefore = bench::heapMiB();
        if (!bench::resetPeakResident())
            bench::fail("the peak resident memory cannot be reset (/proc/self/clear_refs)");
        gtk_adjustment_set_value(adjustment, 0);
        const auto rows = static_cast<guint>(view.rows().size());
        while (!lastCardShown(grid, rows)) {
            gtk_adjustment_set_value(adjustment, gtk_adjustment_get_value(adjustment) + gtk_adjustment_get_page_size(adjustment));
            ++screens;
            const int paintsBefore = paints;
            if (!bench::iterateUntil([&] { return paints > paintsBefore && everyCardDrawn(grid); }, std::chrono::seconds(10)))
                ++slowScreens;
            if (screens > static_cast<int>(rows)) {
                state.SkipWithError("the last card never came into view");
                break;
            }
        }
        peak = bench::residentMiB("VmHWM");
        heap = bench::heapMiB();
    }
    g_signal_handler_disconnect(clock, painted);
    auto [bound, shown] = boundAndShownCards(grid);
    state.counters["cards_bound"] = bound;
    state.counters["cards_on_screen"] = shown;
    const double budgetMiB = static_cast<double>(thumbnails.cache().budget()) / (1024.0 * 1024.0);
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_peak_MiB"] = peak;
    state.counters["peak_growth_MiB"] = peak - before;
    state.counters["budget_MiB"] = budgetMiB;
    // What malloc held before and after the scroll: growth in use is memory kept alive, growth
    // only in held is free memory the allocator did not give back.
    state.counters["heap_in_use_MiB"] = heap.inUse;
    state.counters["heap_held_MiB"] = heap.held;
    state.counters["heap_in_use_growth_MiB"] = heap.inUse - heapBefore.inUse;
    state.counters["heap_held_growth_MiB"] = heap.held - heapBefore.held;
    state.counters["cache_MiB"] = static_cast<double>(thumbnails.cache().bytes()) / (1024.0 * 1024.0);
    state.counters["cached_pictures"] = static_cast<double>(thumbnails.cache().count());
    state.counters["draw_requests"] = static_cast<double>(drawRequests);
    state.counters["screens"] = screens;
    // Screens whose pictures took longer than 10 s: the figure then undercounts the pictures drawn.
    state.counters["slow_screens"] = slowScreens;
    gtk_window_destroy(GTK_WINDOW(window));
    while (g_main_context_iteration(nullptr, FALSE)) { }
}
BENCHMARK(ScrollCards20k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}
