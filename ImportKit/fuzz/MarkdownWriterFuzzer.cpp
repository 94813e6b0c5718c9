// Builds a document from arbitrary token JSON and writes it as markdown: the writer must never
// fail or misbehave, whatever the document holds.
#include <ImportKit/MarkdownWriter.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ostrel;
    try {
        MarkdownDocument document = MarkdownDocument::fromTokenJSON(std::span<const std::uint8_t>(data, size));
        std::string text = MarkdownWriter::markdown(document);
        if (!text.empty() && text.back() != '\n')
            __builtin_trap();
        if (text.find('\r') != std::string::npos)
            __builtin_trap();
    } catch (const TokenJSONError&) {
    }
    return 0;
}
