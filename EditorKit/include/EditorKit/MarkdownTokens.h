#pragma once

#include <EditorKit/TextRange.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace ostrel {

// A stretch of one line that the source styling colours.
struct SourceSpan {
    enum class Kind { heading, marker, strong, emphasis, code, link, linkTarget, listMarker };

    TextRange range;
    Kind kind = Kind::heading;

    friend bool operator==(const SourceSpan&, const SourceSpan&) = default;
};

// The line scanner of the source editor: regular expressions per line, not a markdown parser; the
// inline ones are matched by scanners that find the same matches in time linear in the line's length.
// Positions are UTF-16 offsets of the whole text. Thread-safe.
namespace MarkdownTokens {

// The spans of one line (`line` without its break), in the order they are to be applied.
std::vector<SourceSpan> spans(std::u16string_view text, TextRange line, bool inFence);
// The starts of the lines that open or close a fenced block (up to three spaces, then ``` or ~~~),
// ascending.
std::vector<std::size_t> fences(std::u16string_view text);
// Whether a line starting at `offset` lies inside a block: an odd number of fence lines at or before
// it (an opening fence line counts as inside, its closing one as outside).
bool isInFence(std::size_t offset, const std::vector<std::size_t>& fences);

}

}
