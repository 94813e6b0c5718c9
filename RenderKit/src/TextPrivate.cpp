#include "TextPrivate.h"

#include <unicode/unistr.h>

#include <glib.h>

#include <optional>
#include <utility>

namespace ostrel::render {

namespace {

// GLib's character tables rather than ICU's: the thumbnailer trims lines with this, and must not
// pay for loading ICU in a process that starts once per file.
bool isHorizontalSpace(gunichar scalar)
{
    return scalar == '\t' || g_unichar_type(scalar) == G_UNICODE_SPACE_SEPARATOR;
}

// The scalar at `at` and its length in bytes; none for an invalid or cut sequence.
std::optional<std::pair<gunichar, size_t>> scalarAt(std::string_view text, size_t at)
{
    const char* start = text.data() + at;
    gunichar scalar = g_utf8_get_char_validated(start, static_cast<gssize>(text.size() - at));
    if (scalar == static_cast<gunichar>(-1) || scalar == static_cast<gunichar>(-2))
        return std::nullopt;
    return std::pair { scalar, static_cast<size_t>(g_utf8_next_char(start) - start) };
}

}

std::string_view trimHorizontal(std::string_view text)
{
    size_t start = 0;
    while (start < text.size()) {
        auto scalar = scalarAt(text, start);
        if (!scalar || !isHorizontalSpace(scalar->first))
            break;
        start += scalar->second;
    }
    size_t end = text.size();
    while (end > start) {
        // A scalar is at most four bytes: find the lead byte of the one ending at `end`.
        size_t previous = end - 1;
        while (previous > start && end - previous < 4 && (static_cast<unsigned char>(text[previous]) & 0xC0) == 0x80)
            --previous;
        auto scalar = scalarAt(text.substr(0, end), previous);
        if (!scalar || previous + scalar->second != end || !isHorizontalSpace(scalar->first))
            break;
        end = previous;
    }
    return text.substr(start, end - start);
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
