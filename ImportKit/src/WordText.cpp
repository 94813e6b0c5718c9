/*
 * Provides the text conversions the Word reader leans on: lowercasing, strict number reading,
 * splitting, font name matching and heading anchors. The functions work on their arguments alone,
 * apart from one font pattern that is kept between calls. Input that integer or percentDecoded
 * cannot use gives an empty optional, which callers turn into their own default.
 */
#include "WordTextPrivate.h"

#include "UnicodePrivate.h"

#include <PlatformKit/PercentEncoding.h>
#include <PlatformKit/Utf8.h>

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <charconv>

namespace ostrel::wordText {

std::string lowercased(std::string_view text)
{
    bool ascii = true;
    for (char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    std::string result;
    if (ascii) {
        result.reserve(text.size());
        for (char c : text)
            result.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
        return result;
    }
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size()))).toLower(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

std::optional<std::string> percentDecoded(std::string_view text)
{
    return percentDecodedUTF8(text);
}

// The entire text must be a number, without blanks, units or fractions: "+7" gives 7, while "-",
// "7pt" and the empty text give nullopt.
std::optional<std::int64_t> integer(std::string_view text)
{
    std::size_t start = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        start = 1;
    }
    if (start >= text.size())
        return std::nullopt;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    }
    // std::from_chars accepts a minus sign but no plus, so the number is rebuilt without the plus.
    // Overflow is caught by the error check: 9223372036854775808 fails, but fits with a minus in
    // front.
    std::string digits = std::string(negative ? "-" : "") + std::string(text.substr(start));
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::vector<std::string> pieces(std::string_view text, char separator)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        // Skips empty pieces: "a,,b" split at the comma gives "a" and "b". After the last piece
        // start becomes size + 1, which ends the loop.
        if (end > start)
            result.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::string utf8(char32_t c)
{
    std::string out;
    appendUtf8(out, c);
    return out;
}

bool isMonospaceFont(std::string_view fontName)
{
    // Built once, on the first call. The search is not anchored, so "DejaVu Sans Mono" matches
    // through "mono".
    static const importText::Pattern pattern("(?i)courier|consolas|menlo|monaco|mono|source code|lucida console|andale|inconsolata|fira code");
    return pattern.firstMatch(fontName, 0).has_value();
}

// Trims, lowercases, then filters: " Step 2: Go! " becomes "step-2-go". Blanks inside are not
// collapsed, so "a & b" gives "a--b".
std::string headingSlug(std::string_view text)
{
    std::size_t begin = 0, end = text.size();
    // Trim white space (and newlines) at both ends, code point by code point.
    std::vector<std::pair<std::size_t, std::size_t>> blanks;
    importText::forEachCodePoint(text, [&](char32_t codePoint, std::size_t offset, std::size_t length) {
        if (importText::isWhitespace(codePoint))
            blanks.emplace_back(offset, length);
    });
    // Moves begin over blanks that touch it and stops at the first gap, which is where the visible
    // text starts.
    for (auto& [offset, length] : blanks) {
        if (offset != begin)
            break;
        begin += length;
    }
    // The test end > begin leaves text made only of blanks alone, since the loop above has already
    // consumed it.
    for (auto it = blanks.rbegin(); it != blanks.rend() && end > begin; ++it) {
        if (it->first + it->second != end)
            break;
        end = it->first;
    }
    std::string lower = lowercased(text.substr(begin, end - begin));
    std::string result;
    importText::forEachCodePoint(lower, [&](char32_t codePoint, std::size_t offset, std::size_t length) {
        // Letters and numbers of any script are kept; other characters, combining marks included,
        // are dropped unless they are white space, a hyphen or an underscore.
        switch (u_charType(UChar32(codePoint))) {
        case U_UPPERCASE_LETTER:
        case U_LOWERCASE_LETTER:
        case U_TITLECASE_LETTER:
        case U_MODIFIER_LETTER:
        case U_OTHER_LETTER:
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            result.append(lower, offset, length);
            return;
        default:
            break;
        }
        if (importText::isWhitespace(codePoint))
            result.push_back('-');
        else if (codePoint == '-' || codePoint == '_')
            result.push_back(char(codePoint));
    });
    return result;
}

}
