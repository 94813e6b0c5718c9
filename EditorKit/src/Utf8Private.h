#pragma once

#include <PlatformKit/Utf8.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

// The scalar that starts at `i` of a text with at least one byte there: its value, how many bytes
// it takes (for an ill-formed sequence, its maximal subpart) and whether it is well formed.
struct ScalarAt {
    char32_t value;
    std::size_t length;
    bool valid;
};

inline ScalarAt scalarAt(const std::uint8_t* data, std::size_t size, std::size_t i)
{
    std::uint8_t lead = data[i];
    if (lead < 0x80)
        return { char32_t(lead), 1, true };
    std::size_t length = 0;
    char32_t value = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    std::size_t consumed = 1;
    for (std::size_t k = 1; length != 0 && k < length; ++k) {
        if (i + k >= size || data[i + k] < (k == 1 ? low : 0x80) || data[i + k] > (k == 1 ? high : 0xBF))
            return { char32_t(0xFFFD), consumed, false };
        value = (value << 6) | (data[i + k] & 0x3F);
        consumed = k + 1;
    }
    if (length == 0)
        return { char32_t(0xFFFD), 1, false };
    return { value, length, true };
}

// Calls `body` with each scalar of `text`; each ill-formed sequence (maximal subpart) is U+FFFD.
template<class Body>
void forEachScalar(std::string_view text, Body&& body)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const ScalarAt scalar = scalarAt(data, text.size(), i);
        body(scalar.value);
        i += scalar.length;
    }
}

// Whether `text` is well-formed UTF-8: forEachScalar() would give it back byte for byte.
inline bool isWellFormed(std::string_view text)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        const ScalarAt scalar = scalarAt(data, text.size(), i);
        if (!scalar.valid)
            return false;
        i += scalar.length;
    }
    return true;
}

}
