// Parses arbitrary bytes as token JSON and walks the document it gives.
#include <DocumentKit/MarkdownDocument.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ostrel;
    try {
        MarkdownDocument document = MarkdownDocument::fromTokenJSON(std::span<const std::uint8_t>(data, size));
        (void)document.allBlocks();
        (void)document.imageSources();
        (void)document.mermaidSources();
        MarkdownDocument copy = document;
        if (!(copy == document))
            __builtin_trap();
    } catch (const TokenJSONError&) {
    }
    return 0;
}
