#include "TextPrivate.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace ostrel::github {

std::vector<std::string> splitPath(std::string_view path)
{
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            segments.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

std::string joinPath(const std::vector<std::string>& segments, size_t from)
{
    std::string joined;
    for (size_t i = from; i < segments.size(); ++i) {
        if (i > from)
            joined += '/';
        joined += segments[i];
    }
    return joined;
}

std::string_view trimmed(std::string_view text)
{
    // Pasted text brings no-break spaces, ideographic spaces and line or paragraph separators
    // along as often as blanks: every character with Unicode's White_Space property goes.
    // An ill-formed sequence is no white space and stops the trimming.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t length = std::int32_t(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return text.substr(std::size_t(start), std::size_t(end - start));
}

}
