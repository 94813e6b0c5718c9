/*
 * Turns raw bytes into text, together with the encoding they were read as and whether a byte order
 * mark was found. A mark is tried first, then strict UTF-8, and Windows-1252 takes what is left.
 * The in-place form keeps the caller's buffer for plain UTF-8 and hands other input to the general
 * decoder. Two further functions map encodings to names and back.
 */
#include <FileAccessKit/DecodedText.h>

#include "TextDecodersPrivate.h"

#include <utility>

namespace ostrel {

namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> mark)
{
    // Without this check, input shorter than the mark, such as an empty file, would be indexed
    // past its end.
    if (bytes.size() < mark.size())
        return false;
    size_t index = 0;
    for (auto byte : mark) {
        if (bytes[index++] != byte)
            return false;
    }
    return true;
}

}

DecodedText DecodedText::decode(std::span<const std::uint8_t> bytes)
{
    using text::ByteOrder;
    if (startsWith(bytes, { 0xEF, 0xBB, 0xBF }))
        return DecodedText(text::decodeUtf8Repairing(bytes.subspan(3)), Encoding::utf8, true);
    // A mark whose rest is not valid UTF-16 falls through. FF FE fails strict UTF-8 as well, so
    // the bytes, mark included, are read as Windows-1252 with the flag false.
    if (startsWith(bytes, { 0xFF, 0xFE })) {
        if (auto decoded = text::decodeUtf16Strict(bytes.subspan(2), ByteOrder::littleEndian))
            return DecodedText(std::move(*decoded), Encoding::utf16LittleEndian, true);
    } else if (startsWith(bytes, { 0xFE, 0xFF })) {
        if (auto decoded = text::decodeUtf16Strict(bytes.subspan(2), ByteOrder::bigEndian))
            return DecodedText(std::move(*decoded), Encoding::utf16BigEndian, true);
    }
    if (auto decoded = text::decodeUtf8Strict(bytes))
        return DecodedText(std::move(*decoded), Encoding::utf8, false);
    // Every byte is a Windows-1252 character, so this reading always fits.
    return DecodedText(text::decodeWindows1252(bytes), Encoding::windows1252, false);
}

DecodedText DecodedText::decode(std::string_view bytes)
{
    return decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

DecodedText DecodedText::decodeInPlace(std::string& bytes)
{
    std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The UTF-8 mark is left out of the text; the UTF-16 marks are never valid UTF-8.
    if (startsWith(view, { 0xEF, 0xBB, 0xBF }) || !text::isValidUtf8(view))
        return decode(view);
    // The exchange leaves the caller's string empty; the branch above leaves it as it was.
    return DecodedText(std::exchange(bytes, std::string()), Encoding::utf8, false);
}

std::string_view rawValue(DecodedText::Encoding encoding)
{
    switch (encoding) {
    case DecodedText::Encoding::utf8:
        return "utf8";
    case DecodedText::Encoding::utf16LittleEndian:
        return "utf16LittleEndian";
    case DecodedText::Encoding::utf16BigEndian:
        return "utf16BigEndian";
    case DecodedText::Encoding::windows1252:
        return "windows1252";
    }
    return "utf8";
}

std::optional<DecodedText::Encoding> encodingFromRawValue(std::string_view raw)
{
    // Names are compared through rawValue, so they are spelled in one place; an encoding left out
    // of this list could be written but not read back.
    for (auto encoding : { DecodedText::Encoding::utf8, DecodedText::Encoding::utf16LittleEndian,
             DecodedText::Encoding::utf16BigEndian, DecodedText::Encoding::windows1252 }) {
        if (rawValue(encoding) == raw)
            return encoding;
    }
    return std::nullopt;
}

}
