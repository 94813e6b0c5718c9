#pragma once

namespace ostrel {

// Only '0' to '9', whatever the C locale says (unlike std::isdigit).
inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

}
