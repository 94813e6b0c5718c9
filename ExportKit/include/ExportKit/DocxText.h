#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Text helpers of the Word body writer.

// The plain lines of an HTML block: tags removed, table cells separated by tabs, table rows as
// lines, line breaks as blanks, and only &lt; &gt; &quot; &#39; &amp; decoded.
std::vector<std::string> htmlLines(std::string_view html);

// One line of htmlLines: cells (cut at tabs) trimmed of space separators, empty trailing cells
// dropped; nothing when no cell remains.
std::optional<std::string> tidyHTMLLine(std::string_view line);

// Tabs replaced by blanks up to the next multiple of four columns, counting user-perceived
// characters.
std::string expandTabs(std::string_view text);

// Percent-decoding as UTF-8; nothing when a "%" is not followed by two hex digits or the
// result is not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

}
