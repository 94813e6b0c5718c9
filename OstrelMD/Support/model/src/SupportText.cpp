/*
 * Uses ICU to handle UTF-8 text by code point and by grapheme cluster, not by byte. Offsets are
 * 32-bit, so a text has to fit in int32_t.
 */
#include "SupportTextPrivate.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace ostrel::support {

std::string trimmed(std::string_view text)
{
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(text.data(), next, length, c);
        // A malformed sequence gives a negative c and counts as content, so trimming stops there
        // and keeps its bytes.
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        start = next;
    }
    // The backward scan never passes start, so for " \n " both ends meet at 3 and the result is
    // empty.
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(text.data(), start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return std::string(text.substr(start, end - start));
}

std::size_t numberCount(std::string_view text)
{
    if (text.empty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    // Owned before the status check, so whatever did open is closed on the early returns too.
    std::unique_ptr<UText, decltype(&utext_close)> ownedText(utext, utext_close);
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> ownedIterator(iterator, ubrk_close);
    if (U_FAILURE(status))
        return 0;
    ubrk_setUText(iterator, utext, &status);
    if (U_FAILURE(status))
        return 0;
    std::size_t count = 0;
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t start = ubrk_first(iterator); start != UBRK_DONE && start < length; start = ubrk_next(iterator)) {
        // Only the cluster's first code point is looked at: "123 456" has seven clusters and
        // counts 6.
        int32_t index = start;
        UChar32 c;
        U8_NEXT(text.data(), index, length, c);
        if (c >= 0 && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE)
            ++count;
    }
    return count;
}

}
