#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Finds the links of a markdown text the way the renderer's markdown parser finds them, without
// running the renderer: its block and inline rules are followed exactly for everything that can
// make or hide a link. Only links that may point at a file are given (no scheme, not absolute),
// with their destinations normalised as the renderer normalises them. Thread-safe.
namespace LinkScanner {

// The destinations in document order, or none when the text holds something the scanner does
// not follow (raw HTML, a bare web address, a reference label outside ASCII, an entity in a
// destination, very deep nesting): then only the renderer can tell.
std::optional<std::vector<std::string>> fileLinks(std::string_view markdown);

}

}
