#pragma once

#include <EditorKit/TextRange.h>

#include <string_view>

namespace ostrel {

// Lines as the platform's text system counts them: LF, CR, CR LF, U+0085, U+2028 and U+2029 end one.
inline bool isLineBreak(char16_t unit)
{
    return unit == u'\n' || unit == u'\r' || unit == 0x0085 || unit == 0x2028 || unit == 0x2029;
}

// The line holding `offset`: its range with the terminator, and the end of its content.
struct TextLine {
    std::size_t start = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
};

inline TextLine lineAt(std::u16string_view text, std::size_t offset)
{
    const std::size_t n = text.size();
    if (offset > n)
        offset = n;
    std::size_t from = offset;
    if (from < n && from > 0 && text[from] == u'\n' && text[from - 1] == u'\r')
        --from;
    TextLine line;
    line.start = from;
    while (line.start > 0 && !isLineBreak(text[line.start - 1]))
        --line.start;
    line.contentEnd = from;
    while (line.contentEnd < n && !isLineBreak(text[line.contentEnd]))
        ++line.contentEnd;
    line.end = line.contentEnd;
    if (line.end < n)
        line.end += (text[line.end] == u'\r' && line.end + 1 < n && text[line.end + 1] == u'\n') ? 2 : 1;
    return line;
}

// Calls `body(TextLine)` for each line that starts inside `range` (a range of whole lines).
template<class Body>
void forEachLine(std::u16string_view text, TextRange range, Body&& body)
{
    std::size_t at = range.location;
    const std::size_t end = std::min(range.end(), text.size());
    while (at < end) {
        TextLine line = lineAt(text, at);
        body(line);
        if (line.end <= at)
            break;
        at = line.end;
    }
}

}
