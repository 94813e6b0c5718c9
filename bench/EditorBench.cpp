// Editing-core benchmarks: line index over 10 MB, styling per keystroke in 5 MB, a 16 MB safe write.
#include <EditorKit/LineIndex.h>
#include <EditorKit/MarkdownTokens.h>
#include <EditorKit/SafeWrite.h>
#include <EditorKit/SourceStyler.h>
#include <EditorKit/Utf16.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <benchmark/benchmark.h>

#include "EditorBenchText.h"

#include <string>

namespace {

using namespace ostrel;
using bench::markdownText;

void BM_LineIndex10MB(benchmark::State& state)
{
    const auto text = markdownText(10 * 1024 * 1024);
    for (auto _ : state) {
        LineIndex index(text);
        benchmark::DoNotOptimize(index.lineCount());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size() * 2));
}
BENCHMARK(BM_LineIndex10MB)->Unit(benchmark::kMillisecond);

void BM_LineIndexLookup(benchmark::State& state)
{
    const auto text = markdownText(10 * 1024 * 1024);
    LineIndex index(text);
    std::size_t offset = 0;
    for (auto _ : state) {
        offset = (offset + 7919) % text.size();
        benchmark::DoNotOptimize(index.line(std::ptrdiff_t(offset)));
    }
}
BENCHMARK(BM_LineIndexLookup);

// One typed character in the middle of a 5 MB document, shown there: the styler's work after the
// edit (the in-memory store's own text edit is not timed; a real buffer does that part).
// Types one character per iteration at `at`, timing only the styler's answer to the edit.
void typeAndRestyle(benchmark::State& state, InMemorySourceText& store, SourceStyler& styler, std::size_t at)
{
    for (auto _ : state) {
        state.PauseTiming();
        store.replace({ at, 0 }, u"x");
        state.ResumeTiming();
        styler.edited({ at, 0 }, 1);
        ++at;
    }
}

void BM_StyleKeystroke5MB(benchmark::State& state)
{
    InMemorySourceText store(markdownText(5 * 1024 * 1024));
    const std::size_t middle = store.text().size() / 2;
    store.setViewport(TextRange { middle, 3000 });
    SourceStyler styler(store);
    styler.restyleAll();
    std::size_t at = store.text().find(u"strong words", middle) + 3;
    typeAndRestyle(state, store, styler, at);
}
BENCHMARK(BM_StyleKeystroke5MB)->Unit(benchmark::kMicrosecond);

// One typed character at the end of a 200 KB line of "[a](" runs: the whole line is restyled.
void BM_StyleKeystrokeLongLine(benchmark::State& state)
{
    std::u16string line;
    while (line.size() < 200'000)
        line += u"[a](";
    InMemorySourceText store(line + u"\n");
    SourceStyler styler(store);
    styler.restyleAll();
    std::size_t at = line.size();
    typeAndRestyle(state, store, styler, at);
}
BENCHMARK(BM_StyleKeystrokeLongLine)->Unit(benchmark::kMillisecond);

// The styler's own work per keystroke, without the store's text edit.
void BM_SpanScanParagraph(benchmark::State& state)
{
    const auto text = markdownText(5 * 1024 * 1024);
    const std::size_t middle = text.find(u"Some text", text.size() / 2);
    const std::size_t end = text.find(u'\n', middle);
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownTokens::spans(text, { middle, end - middle }, false));
}
BENCHMARK(BM_SpanScanParagraph)->Unit(benchmark::kMicrosecond);

// One line of 200 KB made of a repeated unit that has tripped backtracking scanners: openers without
// closers for emphasis, strong text and code, and link starts whose target never closes.
void BM_SpanScanPathologicalLine(benchmark::State& state)
{
    static const char16_t* const units[] = { u"_x ", u"**x ", u"`x ", u"[a](", u"[a]", u"``x`" };
    const std::u16string unit = units[state.range(0)];
    std::u16string line;
    while (line.size() < 200'000)
        line += unit;
    state.SetLabel(toUtf8(unit));
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownTokens::spans(line, { 0, line.size() }, false));
}
BENCHMARK(BM_SpanScanPathologicalLine)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The same "[a](" line at growing lengths: time per unit stays flat when the scan is linear.
void BM_SpanScanLinkStarts(benchmark::State& state)
{
    std::u16string line;
    while (line.size() < std::size_t(state.range(0)))
        line += u"[a](";
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownTokens::spans(line, { 0, line.size() }, false));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SpanScanLinkStarts)->RangeMultiplier(4)->Range(12'500, 800'000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_FenceScan5MB(benchmark::State& state)
{
    const auto text = markdownText(5 * 1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownTokens::fences(text));
}
BENCHMARK(BM_FenceScan5MB)->Unit(benchmark::kMillisecond);

void BM_SafeWrite16MB(benchmark::State& state)
{
    testing::TemporaryFolder folder;
    const std::string content(16 * 1024 * 1024, 'm');
    auto path = folder.write("doc.md", content);
    std::vector<std::uint8_t> bytes(content.begin(), content.end());
    for (auto _ : state)
        benchmark::DoNotOptimize(SafeWrite::write(bytes, path, std::nullopt));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_SafeWrite16MB)->Unit(benchmark::kMillisecond);

// The checked save: the file is read and hashed before it is replaced.
void BM_SafeWriteChecked16MB(benchmark::State& state)
{
    testing::TemporaryFolder folder;
    const std::string content(16 * 1024 * 1024, 'm');
    auto path = folder.write("doc.md", content);
    std::vector<std::uint8_t> bytes(content.begin(), content.end());
    Sha256 hasher;
    hasher.update(content);
    const auto digest = hasher.finish();
    for (auto _ : state)
        benchmark::DoNotOptimize(SafeWrite::write(bytes, path, digest));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_SafeWriteChecked16MB)->Unit(benchmark::kMillisecond);

}
