#include "TextPrivate.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace ostrel::render {

namespace {

bool isHorizontalSpace(UChar32 scalar)
{
    return scalar == '\t' || u_charType(scalar) == U_SPACE_SEPARATOR;
}

}

std::string_view trimHorizontal(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 scalar;
        U8_NEXT(bytes, next, length, scalar);
        if (scalar < 0 || !isHorizontalSpace(scalar))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 scalar;
        U8_PREV(bytes, start, previous, scalar);
        if (scalar < 0 || !isHorizontalSpace(scalar))
            break;
        end = previous;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::unique_ptr<icu::RegexPattern> compilePattern(const char* source)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), 0, parseError, status));
    return U_SUCCESS(status) ? std::move(pattern) : nullptr;
}

}
