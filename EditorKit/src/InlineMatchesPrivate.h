#pragma once

#include <EditorKit/TextRange.h>

#include <string_view>
#include <vector>

namespace ostrel {

// Code spans and links found without backtracking, with exactly the matches of
//   code: (`+)(.+?)\1
//   link: \[([^\]\n]+)\]\(([^)\s]+)(?:\s+"[^"]*")?\)
// (leftmost match, scanning on after each match) over one line. The regular expressions take time
// quadratic in the line's length on runs such as "[a](" repeated; these take linear time, so a line of
// any length is scanned whole.
struct LinkMatch {
    TextRange whole;
    TextRange text;
    TextRange target;
    friend bool operator==(const LinkMatch&, const LinkMatch&) = default;
};

// The whole matches, backquotes included, ascending and disjoint.
std::vector<TextRange> codeSpans(std::u16string_view line);
std::vector<LinkMatch> links(std::u16string_view line);

}
