// Word export of about 5 MB of markdown next to `pandoc -f gfm -t docx` on the same text:
//   build/dev/bench/ostrel-bench-wordexport
// Goal: the export at least 5x faster than pandoc. The export is timed from the token JSON (the
// renderer lists the tokens before it runs); pandoc from the markdown file.
#include <DocumentKit/MarkdownDocument.h>
#include <DocumentKit/ZipWriter.h>
#include <ExportKit/DocxWriter.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

using namespace ostrel;

namespace {

constexpr std::size_t markdownSize = 5'000'000;

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n' || c == '\t') {
            out += c == '\n' ? "\\n" : "\\t";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string text(std::string_view content) { return R"({"type":"text","content":)" + jsonString(content) + "}"; }
std::string inlines(const std::string& children) { return R"({"type":"inline","children":[)" + children + "]}"; }
std::string paragraph(const std::string& children)
{
    return R"({"type":"paragraph_open"},)" + inlines(children) + R"(,{"type":"paragraph_close"})";
}

// The same document as markdown and as the renderer's tokens.
struct Sample {
    std::string markdown;
    std::string tokens;
};

const Sample& sample()
{
    static const Sample value = [] {
        Sample s;
        s.tokens = "[";
        const std::string words = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                                  "incididunt ut labore et dolore magna aliqua.";
        for (int n = 1; s.markdown.size() < markdownSize; ++n) {
            const std::string id = "section-" + std::to_string(n);
            const std::string title = "Section " + std::to_string(n);
            s.markdown += "## " + title + "\n\n" + words + " **Strong words** and `code` with [a link](https://example.com/"
                + std::to_string(n) + ") and [back](#section-1).\n\n";
            s.tokens += R"({"type":"heading_open","tag":"h2","id":)" + jsonString(id) + "}," + inlines(text(title))
                + R"(,{"type":"heading_close"},)";
            s.tokens += paragraph(text(words + " ") + R"(,{"type":"strong_open"},)" + text("Strong words")
                            + R"(,{"type":"strong_close"},)" + text(" and ") + R"(,{"type":"code_inline","content":"code"},)"
                            + text(" with ") + R"(,{"type":"link_open","href":"https://example.com/)" + std::to_string(n)
                            + R"("},)" + text("a link") + R"(,{"type":"link_close"},)" + text(" and ")
                            + R"(,{"type":"link_open","href":"#section-1"},)" + text("back") + R"(,{"type":"link_close"},)"
                            + text("."))
                + ",";
            s.tokens += R"({"type":"bullet_list_open"},)";
            for (int item = 1; item <= 3; ++item) {
                const std::string itemText = "Item " + std::to_string(item) + " of section " + std::to_string(n);
                s.markdown += "- " + itemText + "\n";
                s.tokens += R"({"type":"list_item_open"},)" + paragraph(text(itemText)) + R"(,{"type":"list_item_close"},)";
            }
            s.tokens += R"({"type":"bullet_list_close"},)";
            s.markdown += "\n| Name | Value |\n|:-----|------:|\n| alpha | 1 |\n| beta | 2 |\n\n";
            auto cell = [&](const char* tag, const char* align, const std::string& value) {
                return std::string(R"({"type":")") + tag + R"(_open","align":)" + align + "}," + inlines(text(value))
                    + R"(,{"type":")" + tag + R"(_close"},)";
            };
            s.tokens += R"({"type":"table_open"},{"type":"thead_open"},{"type":"tr_open"},)" + cell("th", R"("left")", "Name")
                + cell("th", R"("right")", "Value") + R"({"type":"tr_close"},{"type":"thead_close"},{"type":"tbody_open"},)";
            for (auto [name, value] : { std::pair { "alpha", "1" }, std::pair { "beta", "2" } }) {
                s.tokens += R"({"type":"tr_open"},)" + cell("td", R"("left")", name) + cell("td", R"("right")", value)
                    + R"({"type":"tr_close"},)";
            }
            s.tokens += R"({"type":"tbody_close"},{"type":"table_close"},)";
            const std::string code = "int main()\n{\n\treturn " + std::to_string(n) + ";\n}\n";
            s.markdown += "```cpp\n" + code + "```\n\n";
            s.tokens += R"({"type":"fence","info":"cpp","content":)" + jsonString(code) + "},";
        }
        s.tokens.back() = ']';
        return s;
    }();
    return value;
}

void exportToWord(benchmark::State& state)
{
    const std::string& tokens = sample().tokens;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(tokens.data()), tokens.size());
    std::size_t size = 0;
    for (auto _ : state) {
        const Bytes archive = DocxWriter::write(bytes, "Benchmark", {}, {}, PageSize::a4(), std::chrono::system_clock::now());
        size = archive.size();
        benchmark::DoNotOptimize(archive.data());
    }
    state.counters["markdown_bytes"] = double(sample().markdown.size());
    state.counters["docx_bytes"] = double(size);
}

// The two halves of the export: reading the tokens, and writing the package from the model.
void parseTokens(benchmark::State& state)
{
    const std::string& tokens = sample().tokens;
    for (auto _ : state) {
        const MarkdownDocument document = MarkdownDocument::fromTokenJSON(std::string_view(tokens));
        benchmark::DoNotOptimize(document.blocks.data());
    }
}

void writePackage(benchmark::State& state)
{
    const MarkdownDocument document = MarkdownDocument::fromTokenJSON(std::string_view(sample().tokens));
    const auto date = std::chrono::system_clock::now();
    for (auto _ : state) {
        const DocxBody body(document, PageSize::a4(), {}, {});
        ZipWriter zip(date);
        for (const auto& [path, text] : DocxWriter::parts(body, "Benchmark", date))
            zip.add(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), ZipWriter::Compress::yes);
        const Bytes archive = zip.finish();
        benchmark::DoNotOptimize(archive.data());
    }
}

void pandocToWord(benchmark::State& state)
{
    const char* base = std::getenv("TMPDIR");
    const std::filesystem::path folder = std::filesystem::path(base && *base ? base : "/tmp") / "ostrel-wordexport-bench";
    std::filesystem::create_directories(folder);
    const std::filesystem::path input = folder / "input.md";
    const std::filesystem::path output = folder / "output.docx";
    std::ofstream(input, std::ios::binary) << sample().markdown;
    std::vector<std::string> arguments { "pandoc", "-f", "gfm", "-t", "docx", "-o", output.string(), input.string() };
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawnp(&child, "pandoc", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("pandoc is not installed");
            break;
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("pandoc failed");
            break;
        }
    }
    std::filesystem::remove_all(folder);
}

}

BENCHMARK(exportToWord)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(parseTokens)->Unit(benchmark::kMillisecond);
BENCHMARK(writePackage)->Unit(benchmark::kMillisecond);
BENCHMARK(pandocToWord)->Unit(benchmark::kMillisecond)->Iterations(2);
