#pragma once

#include <PlatformKit/Utf8.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

// Calls `body` with each scalar of `text`; each ill-formed sequence (maximal subpart) is U+FFFD.
template<class Body>
void forEachScalar(std::string_view text, Body&& body)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        std::uint8_t lead = data[i];
        if (lead < 0x80) {
            body(char32_t(lead));
            ++i;
            continue;
        }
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
        bool valid = length != 0;
        for (std::size_t k = 1; valid && k < length; ++k) {
            if (i + k >= size || data[i + k] < (k == 1 ? low : 0x80) || data[i + k] > (k == 1 ? high : 0xBF)) {
                valid = false;
                break;
            }
            value = (value << 6) | (data[i + k] & 0x3F);
            consumed = k + 1;
        }
        if (valid) {
            body(value);
            i += length;
        } else {
            body(char32_t(0xFFFD));
            i += consumed;
        }
    }
}

}
