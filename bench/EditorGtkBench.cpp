// Typing through the GTK binding: a keystroke in a 5 MB document shown in a text view, from the buffer
// edit to the styled paragraph. Needs a display: run under `xvfb-run -a`.
#include <EditorKit/SourceStyler.h>
#include <EditorKit/TextBufferSourceStore.h>
#include <EditorKit/Utf16.h>

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include "EditorBenchText.h"

#include <string>

namespace {

using namespace ostrel;

void drainMainLoop()
{
    while (g_main_context_iteration(nullptr, FALSE)) { }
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
        // The view's relayout and drawing of the keystroke happen later, on the main loop, untimed.
        state.PauseTiming();
        drainMainLoop();
        state.ResumeTiming();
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
        state.PauseTiming();
        drainMainLoop();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(reports);
    gtk_window_destroy(GTK_WINDOW(window));
}
// 0: no text-change listener; 1: with one, as the editor session attaches; 2: and focus mode on.
BENCHMARK(BM_SourceEditorKeystroke5MB)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(100);

}
