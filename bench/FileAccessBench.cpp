// Decoding file bytes to text, next to glibc's iconv on the same bytes. Target: within 1.5x of iconv.
#include <FileAccessKit/DecodedText.h>

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr size_t sampleSize = 100 * 1024 * 1024;

// Markdown-like prose; `accented` is how one accented letter is written in the target encoding.
std::string makeSample(const std::string& accented, const std::string& quote)
{
    std::string line = "# Caf" + accented + " notes\n\nThe " + quote + "r" + accented + "sum" + accented + quote
        + " of the meeting: *everything* went to plan, see [the list](https://example.com/list).\n- item one\n";
    std::string sample;
    sample.reserve(sampleSize + line.size());
    while (sample.size() < sampleSize)
        sample += line;
    sample.resize(sampleSize - sampleSize % 2);
    return sample;
}

const std::string& utf8Sample()
{
    static const std::string sample = makeSample("\xC3\xA9", "\xE2\x80\x9C");
    return sample;
}

const std::string& windows1252Sample()
{
    static const std::string sample = makeSample("\xE9", "\x93");
    return sample;
}

// Like a decoder, iconv writes into fresh memory each time: the text it makes is a new value.
void iconvConvert(benchmark::State& state, const char* from, const std::string& input)
{
    iconv_t converter = iconv_open("UTF-8", from);
    for (auto _ : state) {
        size_t capacity = input.size() * 3;
        std::unique_ptr<char[]> output(new char[capacity]);
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        char* out = output.get();
        size_t outLeft = capacity;
        if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
            state.SkipWithError("iconv failed");
        benchmark::DoNotOptimize(output.get());
    }
    iconv_close(converter);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void decode(benchmark::State& state, const std::string& input, ostrel::DecodedText::Encoding expected)
{
    for (auto _ : state) {
        auto decoded = ostrel::DecodedText::decode(input);
        if (decoded.encoding() != expected)
            state.SkipWithError("unexpected encoding");
        benchmark::DoNotOptimize(decoded.text().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_DecodeUtf8(benchmark::State& state)
{
    decode(state, utf8Sample(), ostrel::DecodedText::Encoding::utf8);
}

void BM_IconvUtf8(benchmark::State& state)
{
    iconvConvert(state, "UTF-8", utf8Sample());
}

void BM_DecodeWindows1252(benchmark::State& state)
{
    decode(state, windows1252Sample(), ostrel::DecodedText::Encoding::windows1252);
}

void BM_IconvWindows1252(benchmark::State& state)
{
    iconvConvert(state, "CP1252", windows1252Sample());
}

}

BENCHMARK(BM_DecodeUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWindows1252)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvWindows1252)->Unit(benchmark::kMillisecond);
