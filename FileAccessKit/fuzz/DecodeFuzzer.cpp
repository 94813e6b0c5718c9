// Decoding must accept any bytes and always yield valid UTF-8.
#include <FileAccessKit/DecodedText.h>

#include "TextDecodersPrivate.h"

#include <cstdint>
#include <cstdlib>

// Decodes the input and aborts if strict UTF-8 decoding refuses the resulting text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    auto decoded = ostrel::DecodedText::decode(std::span(data, size));
    const auto& text = decoded.text();
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (!ostrel::text::decodeUtf8Strict(bytes))
        std::abort();
    // The shortest mark, that of UTF-16, takes two bytes, so shorter input cannot have held one.
    if (decoded.hasByteOrderMark() && size < 2)
        std::abort();
    return 0;
}
