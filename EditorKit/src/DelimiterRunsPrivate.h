#pragma once

#include <EditorKit/TextRange.h>

#include <string_view>
#include <vector>

namespace ostrel {

// Strong and emphasis runs found without backtracking, with exactly the matches of
//   strong:   (\*\*|__)(?=\S)(.+?)(?<=\S)\1
//   emphasis: (?<![*_\w])([*_])(?=\S)(.+?)(?<=\S)\1(?![*_\w])
// (leftmost match, shortest content, scanning on after each match) over one line without line
// breaks. The regular expressions take time quadratic in the line's length when openers have no
// closer ("_x _x _x ..."); these take O(n log n).
struct DelimiterRun {
    TextRange whole;
    std::size_t delimiterLength = 0;
    friend bool operator==(const DelimiterRun&, const DelimiterRun&) = default;
};

std::vector<DelimiterRun> strongRuns(std::u16string_view line);
std::vector<DelimiterRun> emphasisRuns(std::u16string_view line);

// What a regular expression's `.` does not match; a line handed to the scanner has none of the
// breaks that end lines, but may hold the others.
inline bool isRegexLineBreak(char16_t unit)
{
    return unit == u'\n' || unit == u'\r' || unit == 0x0085 || unit == 0x2028 || unit == 0x2029 || unit == 0x000B
        || unit == 0x000C;
}

}
