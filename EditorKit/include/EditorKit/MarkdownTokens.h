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

// The line scanner of the source editor: regular expressions per line, not a markdown parser.
// Positions are UTF-16 offsets of the whole text. Thread-safe.
namespace MarkdownTokens {

// Lines longer than `wholeLineLimit` are scanned for code spans and links in
// pieces of about `inlinePieceLength` units, cut after white space, so that one pathological line
// costs time in proportion to its length, not its square. Runs that cross a cut are not found.
inline constexpr std::size_t wholeLineLimit = 4096;
inline constexpr std::size_t inlinePieceLength = 512;

// The spans of one line (`line` without its break), in the order they are to be applied.
std::vector<SourceSpan> spans(std::u16string_view text, TextRange line, bool inFence);
// The starts of the lines that open or close a fenced block (up to three spaces, then ``` or ~~~),
// ascending.
std::vector<std::size_t> fences(std::u16string_view text);
// Whether a line starting at `offset` lies inside a block: an odd number of fence lines at or before
// it (an opening fence line counts as inside, its closing one as outside).
bool isInFence(std::size_t offset, const std::vector<std::size_t>& fences);
bool containsFence(std::u16string_view text);

}

}
