/*
 * Records how a decoded document was stored and turns edited text back into bytes of the same
 * kind. The constructor takes the encoding and byte order mark from the decoded text and works out
 * the line endings by scanning it. encode goes the other way: it restores CRLF first, then writes
 * the mark where the encoding takes one, then the text. encodesAsItStands tells a caller when all
 * of that would change nothing, so that the text's own bytes can be written instead.
 */
#include <EditorKit/DocumentFormat.h>

#include "Utf8Private.h"

#include <array>

namespace ostrel {

namespace {

// Indexed by byte minus 0x80. A zero entry is not a character: windows1252Byte replaces it with
// 0x80 plus the index, so index 1 stands for U+0081.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// The byte for a scalar, or nothing. The five bytes the code page leaves undefined read as the C1
// controls of the same value, as web browsers read them, and go back to those bytes.
std::optional<std::uint8_t> windows1252Byte(char32_t scalar)
{
    // These scalars equal their bytes. Those from 0x80 to 0x9F must go through the table, since
    // most bytes there stand for other characters.
    if (scalar < 0x80 || (scalar >= 0xA0 && scalar <= 0xFF))
        return std::uint8_t(scalar);
    for (unsigned index = 0; index < 32; ++index) {
        const char32_t mapped = windows1252High[index] ? windows1252High[index] : 0x80 + index;
        if (mapped == scalar)
            return std::uint8_t(0x80 + index);
    }
    return std::nullopt;
}

// The mark 0xFEFF comes out as FF FE in little-endian order and as FE FF in big-endian order.
void appendUtf16(std::vector<std::uint8_t>& out, char16_t unit, bool littleEndian)
{
    if (littleEndian) {
        out.push_back(std::uint8_t(unit & 0xFF));
        out.push_back(std::uint8_t(unit >> 8));
    } else {
        out.push_back(std::uint8_t(unit >> 8));
        out.push_back(std::uint8_t(unit & 0xFF));
    }
}

}

DocumentFormat::DocumentFormat(const DecodedText& decoded)
    : encoding(decoded.encoding())
    , hasByteOrderMark(decoded.hasByteOrderMark())
    , lineEnding(detectLineEnding(decoded.text()))
    , endsWithNewline(detectEndsWithNewline(decoded.text()))
{
}

// CR and LF are single bytes in UTF-8 and never occur inside a longer sequence, so a byte walk is a
// walk over the scalars.
DocumentFormat::LineEnding DocumentFormat::detectLineEnding(std::string_view text)
{
    std::size_t crlf = 0;
    std::size_t lf = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n')
            continue;
        // A CR without an LF after it is not counted, so a text with only such CRs gives none.
        // "a\r\nb\n" counts one of each and gives mixed.
        if (i > 0 && text[i - 1] == '\r')
            ++crlf;
        else
            ++lf;
    }
    if (crlf && lf)
        return LineEnding::mixed;
    if (crlf)
        return LineEnding::crlf;
    if (lf)
        return LineEnding::lf;
    return LineEnding::none;
}

bool DocumentFormat::detectEndsWithNewline(std::string_view text)
{
    return !text.empty() && text.back() == '\n';
}

// An LF that already follows a CR is left alone, so "a\nb\r\n" becomes "a\r\nb\r\n" and a second
// pass changes nothing.
std::string DocumentFormat::restoringCRLF(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

// True only when encode would return the text's own bytes. DocumentSession::save then skips
// encode, so a new conversion step there needs its condition here as well. Mixed endings pass
// because encode leaves them as they are.
bool DocumentFormat::encodesAsItStands(std::string_view text) const
{
    return encoding == DecodedText::Encoding::utf8 && !hasByteOrderMark && lineEnding != LineEnding::crlf && isWellFormed(text);
}

std::vector<std::uint8_t> DocumentFormat::encode(std::string_view input) const
{
    // Declared outside the branch because input becomes a view into it and is read until the
    // function returns.
    std::string restored;
    if (lineEnding == LineEnding::crlf) {
        restored = restoringCRLF(input);
        input = restored;
    }
    std::vector<std::uint8_t> out;
    switch (encoding) {
    case DecodedText::Encoding::utf8:
        out.reserve(input.size() + 3);
        if (hasByteOrderMark) {
            out.push_back(0xEF);
            out.push_back(0xBB);
            out.push_back(0xBF);
        }
        // Well-formed text passes unchanged; anything ill-formed is written as U+FFFD, as it reads.
        if (isWellFormed(input)) {
            out.insert(out.end(), input.begin(), input.end());
        } else {
            // The repair goes into a string of its own, since appendUtf8 writes to a string and
            // the output is a byte vector.
            std::string repaired;
            repaired.reserve(input.size());
            forEachScalar(input, [&](char32_t scalar) { appendUtf8(repaired, scalar); });
            out.insert(out.end(), repaired.begin(), repaired.end());
        }
        return out;
    case DecodedText::Encoding::utf16LittleEndian:
    case DecodedText::Encoding::utf16BigEndian: {
        const bool little = encoding == DecodedText::Encoding::utf16LittleEndian;
        // A well-formed UTF-8 sequence never gives more UTF-16 units than it has bytes, so two
        // bytes for each input byte, plus two for the mark, are enough.
        out.reserve(input.size() * 2 + 2);
        if (hasByteOrderMark)
            appendUtf16(out, 0xFEFF, little);
        forEachScalar(input, [&](char32_t scalar) {
            // Scalars beyond 16 bits become a surrogate pair, high half first in either byte
            // order. U+1F600 leaves 0xF600 after the subtraction, which gives 0xD83D and 0xDE00.
            if (scalar >= 0x10000) {
                appendUtf16(out, char16_t(0xD800 + ((scalar - 0x10000) >> 10)), little);
                appendUtf16(out, char16_t(0xDC00 + ((scalar - 0x10000) & 0x3FF)), little);
            } else {
                appendUtf16(out, char16_t(scalar), little);
            }
        });
        return out;
    }
    case DecodedText::Encoding::windows1252: {
        out.reserve(input.size());
        // Once a scalar has no byte, the callback ignores the rest, and the throw after the walk
        // discards the partial output. U+FFFD has no byte here either, so a text that holds it
        // cannot be encoded.
        bool representable = true;
        forEachScalar(input, [&](char32_t scalar) {
            if (!representable)
                return;
            if (auto byte = windows1252Byte(scalar))
                out.push_back(*byte);
            else
                representable = false;
        });
        if (!representable)
            throw EncodeError::unencodable(encoding);
        return out;
    }
    }
    return out;
}

std::string_view rawValue(DocumentFormat::LineEnding lineEnding)
{
    switch (lineEnding) {
    case DocumentFormat::LineEnding::lf:
        return "lf";
    case DocumentFormat::LineEnding::crlf:
        return "crlf";
    case DocumentFormat::LineEnding::mixed:
        return "mixed";
    case DocumentFormat::LineEnding::none:
        return "none";
    }
    return "none";
}

std::optional<DocumentFormat::LineEnding> lineEndingFromRawValue(std::string_view raw)
{
    using LineEnding = DocumentFormat::LineEnding;
    // Comparing through rawValue keeps both directions on the same strings. A new line ending must
    // be added to this list, or its raw value will not be read back.
    for (auto value : { LineEnding::lf, LineEnding::crlf, LineEnding::mixed, LineEnding::none }) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

}
