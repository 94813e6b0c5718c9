/*
 * Pairs opening and closing delimiters in a line of UTF-16 text with one left-to-right scan. The
 * two public functions differ only in the tests they hand to findRuns, which say where a run may
 * open and where it may close. findRuns gathers the closers first, then takes each opener in turn
 * and finds the nearest closer far enough to its right by binary search. The tests look at whole
 * code points, while offsets stay in code units.
 */
#include "DelimiterRunsPrivate.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace ostrel {

namespace {

using View = std::u16string_view;

// The code point that ends just before `offset`, or none at the start.
UChar32 codePointBefore(View line, std::size_t offset)
{
    if (offset == 0)
        return U_SENTINEL;
    UChar32 c;
    int32_t i = int32_t(offset);
    U16_PREV(line.data(), 0, i, c);
    return c;
}

UChar32 codePointAt(View line, std::size_t offset)
{
    if (offset >= line.size())
        return U_SENTINEL;
    UChar32 c;
    int32_t i = int32_t(offset);
    U16_NEXT(line.data(), i, int32_t(line.size()), c);
    return c;
}

// ICU's \s and \w.
bool isSpace(UChar32 c)
{
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

bool isWord(UChar32 c)
{
    // The zero-width non-joiner and joiner are format characters, so neither the alphabetic
    // property nor the categories below would include them.
    if (c == 0x200C || c == 0x200D)
        return true;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC))
        return true;
    auto category = U_GET_GC_MASK(c);
    return (category & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

bool nonSpaceAt(View line, std::size_t offset)
{
    UChar32 c = codePointAt(line, offset);
    return c != U_SENTINEL && !isSpace(c);
}

bool nonSpaceBefore(View line, std::size_t offset)
{
    UChar32 c = codePointBefore(line, offset);
    return c != U_SENTINEL && !isSpace(c);
}

bool isDelimiterOrWord(UChar32 c)
{
    return c == u'*' || c == u'_' || isWord(c);
}

// For each position, the first line break at or after it (the content of a run may not cross one).
std::vector<std::size_t> nextBreaks(View line)
{
    // The extra last entry keeps the lookup valid when an opener ends the line, and line.size()
    // means that no break follows. For "a\nb" the result is 1, 1, 3, 3.
    std::vector<std::size_t> next(line.size() + 1, line.size());
    for (std::size_t i = line.size(); i-- > 0;)
        next[i] = isRegexLineBreak(line[i]) ? i : next[i + 1];
    return next;
}

template<class IsOpener, class IsCloser>
std::vector<DelimiterRun> findRuns(View line, std::size_t length, std::size_t minimumContent, IsOpener isOpener, IsCloser isCloser)
{
    std::vector<DelimiterRun> runs;
    if (line.size() < 2 * length + minimumContent)
        return runs;
    // Closers by delimiter character, ascending.
    std::vector<std::size_t> closers[2];
    for (std::size_t j = 0; j + length <= line.size(); ++j) {
        char16_t c = line[j];
        if ((c == u'*' || c == u'_') && isCloser(j))
            closers[c == u'_'].push_back(j);
    }
    const auto breaks = nextBreaks(line);
    std::size_t i = 0;
    while (i + length <= line.size()) {
        char16_t c = line[i];
        if ((c != u'*' && c != u'_') || !isOpener(i)) {
            ++i;
            continue;
        }
        const auto& list = closers[c == u'_'];
        // For "**a**" the search starts at 0 + 2 + 1 = 3 and finds the closer there, so the run
        // ends at 5.
        auto found = std::lower_bound(list.begin(), list.end(), i + length + minimumContent);
        // The content runs from i + length up to the closer and holds no line break.
        if (found == list.end() || breaks[i + length] < *found) {
            // A later closer would lie beyond the same break, so this opener is given up and the
            // scan moves one unit.
            ++i;
            continue;
        }
        const std::size_t end = *found + length;
        runs.push_back({ { i, end - i }, length });
        // Going on after the closer keeps runs ascending and apart, and its delimiter cannot open
        // another run.
        i = end;
    }
    return runs;
}

bool isPair(View line, std::size_t at)
{
    return at + 1 < line.size() && line[at] == line[at + 1] && (line[at] == u'*' || line[at] == u'_');
}

}

std::vector<DelimiterRun> strongRuns(View line)
{
    return findRuns(
        line, 2, 1,
        [&](std::size_t i) { return isPair(line, i) && nonSpaceAt(line, i + 2); },
        [&](std::size_t j) { return isPair(line, j) && nonSpaceBefore(line, j); });
}

std::vector<DelimiterRun> emphasisRuns(View line)
{
    return findRuns(
        line, 1, 1,
        [&](std::size_t i) {
            // A delimiter after a word character does not open, so "a_b_" holds no run. Only the
            // outer neighbour is tested this way: "**a**" is one run of five units with "*a*" as
            // its content.
            UChar32 before = codePointBefore(line, i);
            return (before == U_SENTINEL || !isDelimiterOrWord(before)) && nonSpaceAt(line, i + 1);
        },
        [&](std::size_t j) {
            UChar32 after = codePointAt(line, j + 1);
            return nonSpaceBefore(line, j) && (after == U_SENTINEL || !isDelimiterOrWord(after));
        });
}

}
