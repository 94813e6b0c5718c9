/*
 * Finds the stretch of non-blank lines around a selection. It clamps the selection to the text,
 * finds its first and last lines, then grows both ends until a blank line or the text's edge. A
 * caret on a blank line yields that line alone.
 */
#include <EditorKit/FocusRange.h>

#include "TextLinesPrivate.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace ostrel::FocusRange {

namespace {

bool isBlank(std::u16string_view text, const TextLine& line)
{
    for (std::size_t i = line.start; i < line.end;) {
        UChar32 c;
        int32_t at = int32_t(i);
        U16_NEXT(text.data(), at, int32_t(line.end), c);
        if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE))
            return false;
        i = std::size_t(at);
    }
    return true;
}

}

TextRange paragraph(std::u16string_view text, TextRange selection)
{
    const std::size_t n = text.size();
    if (n == 0)
        return { 0, 0 };
    const std::size_t last = n - 1;
    const std::size_t location = std::min(n, selection.location);
    // A caret after a final line feed stands on an empty last line that has no character to look
    // up.
    if (selection.length == 0 && selection.location >= n && text[last] == u'\n')
        return { n, 0 };
    const TextLine first = lineAt(text, std::min(last, location));
    TextLine lastLine = first;
    if (selection.length == 0) {
        if (isBlank(text, first))
            return { first.start, first.end - first.start };
    } else {
        const std::size_t endLocation = std::min(n, selection.location + selection.length);
        // The last selected unit picks the last line: in "a\nb", selecting {0, 2} looks up unit 1
        // and stays on the first line until the growth below.
        const std::size_t lastCharacter = std::max(location, endLocation == 0 ? 0 : endLocation - 1);
        lastLine = lineAt(text, std::min(last, lastCharacter));
    }
    std::size_t start = first.start;
    while (start > 0) {
        TextLine above = lineAt(text, std::min(last, start - 1));
        if (isBlank(text, above))
            break;
        start = above.start;
    }
    std::size_t end = lastLine.end;
    while (end < n) {
        TextLine below = lineAt(text, std::min(last, end));
        if (isBlank(text, below))
            break;
        end = below.end;
    }
    return { start, end - start };
}

}
