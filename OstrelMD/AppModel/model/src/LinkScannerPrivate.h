#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel::linkscan {

// Unwinds a scan that met something only the renderer can decide; never leaves LinkScanner.
struct Unsure { };

// A link destination as the parser keeps it: whether it passes the parser's link check, and
// the normalised text when it may name a file.
struct Destination {
    bool valid = true;
    std::optional<std::string> fileHref;
};

// Definitions by normalised label; the first definition of a label wins.
using References = std::unordered_map<std::string, Destination>;

// Backslash escapes of ASCII punctuation resolved. Throws Unsure for an "&" (a possible entity).
std::string unescaped(std::string_view text);
// The normalised form of an unescaped destination. Throws Unsure where the parser's URL
// handling is not followed here.
Destination destination(std::string_view text);
// destination() of a destination as written, unescaped first.
Destination destinationOf(std::string_view written);
// A reference label trimmed, inner white space collapsed, upper-cased. Throws Unsure outside ASCII.
std::string normalizedLabel(std::string_view label);
// JavaScript's String.prototype.trim.
std::string_view scriptTrimmed(std::string_view text);

bool isSpace(char c);

inline bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

struct LinkDestinationResult {
    bool ok = false;
    int pos = 0;
    // The destination as written, before unescaping.
    std::string_view raw;
};

// The parser's parseLinkDestination over `str` from `start` up to `max`.
LinkDestinationResult parseLinkDestination(std::string_view str, int start, int max);

struct BlockScan {
    // The texts the inline rules read: paragraphs, headings, table cells.
    std::vector<std::string> inlines;
    // None when the text defines no reference at all.
    std::optional<References> references;
};

// Throws Unsure.
BlockScan scanBlocks(std::string_view source);
// Appends the file links of one inline text. Throws Unsure.
void scanInline(std::string_view content, const std::optional<References>& references, std::vector<std::string>& links);

}
