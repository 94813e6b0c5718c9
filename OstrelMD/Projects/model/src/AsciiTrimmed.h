#pragma once

#include <string>

namespace ostrel {

// A typed name without ASCII white space and line breaks at either end. Other Unicode spaces stay,
// unlike with labeltext::trimmed.
inline std::string asciiTrimmed(const std::string& text)
{
    constexpr const char* blanks = " \t\n\r\f\v";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}
