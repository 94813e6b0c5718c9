#pragma once

#include <string>

namespace ostrel {

// Appends the UTF-8 encoding of a Unicode scalar value (the caller has checked it is one).
inline void appendUtf8(std::string& out, char32_t scalar)
{
    if (scalar < 0x80) {
        out.push_back(char(scalar));
    } else if (scalar < 0x800) {
        out.push_back(char(0xC0 | (scalar >> 6)));
        out.push_back(char(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(char(0xE0 | (scalar >> 12)));
        out.push_back(char(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(char(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (scalar >> 18)));
        out.push_back(char(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(char(0x80 | (scalar & 0x3F)));
    }
}

}
