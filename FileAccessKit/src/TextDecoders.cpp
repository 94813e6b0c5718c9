/*
 * Turns raw bytes into UTF-8 strings. The strict decoders return nothing on the first malformed
 * sequence, the repairing one substitutes a replacement character, and the Windows-1252 one
 * accepts every byte. The byte-oriented loops alternate between skipping a run of ASCII quickly
 * and handling one non-ASCII item.
 */
#include "TextDecodersPrivate.h"

#include <PlatformKit/Utf8.h>

#include <array>
#include <cstring>

namespace ostrel::text {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// Length of the ASCII run starting at `index`, eight bytes at a time.
size_t asciiRun(const std::uint8_t* data, size_t size, size_t index)
{
    size_t start = index;
    while (index + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, data + index, 8);
        // Tests the top bit of all eight bytes at once, whatever the machine's byte order. The
        // loop below then finds the exact end of the run.
        if (word & 0x8080808080808080ULL)
            break;
        index += 8;
    }
    while (index < size && data[index] < 0x80)
        ++index;
    return index - start;
}

// The sequence at `index` (lead byte >= 0x80): its length when well formed, else 0 with `consumed`
// set to the length of its maximal invalid subpart (at least 1).
size_t sequenceAt(const std::uint8_t* data, size_t size, size_t index, size_t& consumed)
{
    std::uint8_t lead = data[index];
    size_t length;
    // These bounds apply to the second byte only. Raising `low` after E0 or F0 rejects overlong
    // forms; lowering `high` rejects surrogates after ED and values above U+10FFFF after F4.
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Stray continuation bytes and the leads C0, C1 and F5 to FF can begin no valid sequence.
        consumed = 1;
        return 0;
    }
    for (size_t offset = 1; offset < length; ++offset) {
        if (index + offset >= size) {
            consumed = offset;
            return 0;
        }
        std::uint8_t byte = data[index + offset];
        std::uint8_t min = offset == 1 ? low : 0x80;
        std::uint8_t max = offset == 1 ? high : 0xBF;
        if (byte < min || byte > max) {
            // The offending byte is not consumed, since it may start something valid: E2 82 41
            // gives 2 here, and 41 is then read as "A".
            consumed = offset;
            return 0;
        }
    }
    consumed = length;
    return length;
}

// UTF-8 for each byte of the code page.
struct Windows1252Entry {
    // Three bytes suffice because the code points come from single bytes or a char16_t table, so
    // none exceeds U+FFFF.
    std::array<char, 3> bytes;
    std::uint8_t length;
};

constexpr char16_t windows1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

std::array<Windows1252Entry, 256> makeWindows1252Table()
{
    std::array<Windows1252Entry, 256> table {};
    for (unsigned byte = 0; byte < 256; ++byte) {
        char32_t codePoint = byte;
        // The five bytes the code page leaves undefined read as the C1 controls of the same value,
        // as web browsers read them, so every byte has a character and saves back unchanged.
        if (byte >= 0x80 && byte < 0xA0 && windows1252High[byte - 0x80])
            codePoint = windows1252High[byte - 0x80];
        std::string encoded;
        appendUtf8(encoded, codePoint);
        auto& entry = table[byte];
        std::memcpy(entry.bytes.data(), encoded.data(), encoded.size());
        entry.length = static_cast<std::uint8_t>(encoded.size());
    }
    return table;
}

const std::array<Windows1252Entry, 256>& windows1252Table()
{
    static const auto table = makeWindows1252Table();
    return table;
}

}

bool isValidUtf8(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* data = bytes.data();
    size_t size = bytes.size();
    size_t index = 0;
    while (index < size) {
        index += asciiRun(data, size, index);
        if (index >= size)
            break;
        size_t consumed;
        if (!sequenceAt(data, size, index, consumed))
            return false;
        index += consumed;
    }
    return true;
}

std::optional<std::string> decodeUtf8Strict(std::span<const std::uint8_t> bytes)
{
    if (!isValidUtf8(bytes))
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string decodeUtf8Repairing(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* data = bytes.data();
    size_t size = bytes.size();
    std::string out;
    out.reserve(size);
    size_t index = 0;
    while (index < size) {
        size_t run = asciiRun(data, size, index);
        out.append(reinterpret_cast<const char*>(data + index), run);
        index += run;
        if (index >= size)
            break;
        size_t consumed;
        if (sequenceAt(data, size, index, consumed))
            out.append(reinterpret_cast<const char*>(data + index), consumed);
        else
            appendUtf8(out, replacementCharacter);
        // `consumed` is at least 1 even on failure, so the loop always advances. ED A0 80 fails
        // one byte at a time and yields three replacement characters.
        index += consumed;
    }
    return out;
}

// An odd byte count or an unpaired surrogate fails the whole input. A leading byte order mark is
// not stripped; it decodes as U+FEFF.
std::optional<std::string> decodeUtf16Strict(std::span<const std::uint8_t> bytes, ByteOrder order)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    auto unitAt = [&](size_t index) -> char32_t {
        std::uint8_t first = bytes[index], second = bytes[index + 1];
        return order == ByteOrder::littleEndian ? (second << 8 | first) : (first << 8 | second);
    };
    std::string out;
    out.reserve(bytes.size());
    for (size_t index = 0; index < bytes.size(); index += 2) {
        char32_t unit = unitAt(index);
        // A trail surrogate met here has no lead before it, because a valid pair is consumed
        // together below.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (index + 4 > bytes.size())
                return std::nullopt;
            char32_t trail = unitAt(index + 2);
            if (trail < 0xDC00 || trail > 0xDFFF)
                return std::nullopt;
            // Each half carries ten bits. D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
            // U+1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00);
            // Skips the trail unit; the loop's own step skips the lead.
            index += 2;
        }
        appendUtf8(out, unit);
    }
    return out;
}

std::string decodeWindows1252(std::span<const std::uint8_t> bytes)
{
    const auto& table = windows1252Table();
    const std::uint8_t* data = bytes.data();
    size_t size = bytes.size();
    // Measure first so that large files are written in one allocation.
    size_t length = 0;
    for (size_t index = 0; index < size;) {
        size_t run = asciiRun(data, size, index);
        length += run;
        index += run;
        if (index >= size)
            break;
        length += table[data[index]].length;
        ++index;
    }
    // The second pass must step exactly as the first did, since it writes through a bare pointer.
    // The bytes 61 E9 measure 1 + 2, so three bytes are allocated and filled.
    std::string out(length, '\0');
    char* cursor = out.data();
    for (size_t index = 0; index < size;) {
        size_t run = asciiRun(data, size, index);
        std::memcpy(cursor, data + index, run);
        cursor += run;
        index += run;
        if (index >= size)
            break;
        const auto& entry = table[data[index]];
        std::memcpy(cursor, entry.bytes.data(), entry.length);
        cursor += entry.length;
        ++index;
    }
    return out;
}

}
