#pragma once

#include <DocumentKit/Bytes.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::testing {

// Token JSON pieces, shaped as the renderer lists them.
std::string inlineToken(std::string_view children);
std::string textToken(std::string_view text);
std::string paragraphTokens(std::string_view children);
std::string headingTokens(int level, std::string_view id, std::string_view text);
std::string itemTokens(std::string_view children, std::string_view task = {});

// A document with a heading, links in and out, a bullet list, a task list, an ordered list from 3,
// a table with alignments, a picture "pic.png", code, a diagram, a quote and a second heading
// "results".
std::string sampleTokens();

// A valid PNG of one colour.
Bytes pngImage(std::uint32_t width, std::uint32_t height);

// The entries of a zip archive, in directory order: name and content.
std::vector<std::pair<std::string, std::string>> archiveEntries(const Bytes& archive);

Bytes bytesOf(std::string_view text);

// Whether, and how many times (overlaps counted), `needle` appears in the XML or text.
bool contains(std::string_view text, std::string_view needle);
std::size_t occurrences(std::string_view text, std::string_view needle);

}
