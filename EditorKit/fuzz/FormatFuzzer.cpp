// Decode, detect the format, encode again: the bytes come back unchanged whenever decoding lost
// nothing, and the encoded text always decodes to the same text.
#include <EditorKit/DocumentFormat.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ostrel;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto decoded = DecodedText::decode(bytes);
    const DocumentFormat format(decoded);
    std::vector<std::uint8_t> encoded;
    try {
        encoded = format.encode(decoded.text());
    } catch (const DocumentFormat::EncodeError&) {
        // Only text repaired from bytes that were no valid encoding can fail to go back.
        if (decoded.text().find("\xEF\xBF\xBD") == std::string::npos)
            std::abort();
        return 0;
    }
    const auto again = DecodedText::decode(encoded);
    if (again.text() != decoded.text())
        std::abort();
    const bool repaired = decoded.text().find("\xEF\xBF\xBD") != std::string::npos;
    if (!repaired && std::vector<std::uint8_t>(bytes.begin(), bytes.end()) != encoded)
        std::abort();
    return 0;
}
