#pragma once

#include <RenderKit/RenderedHeading.h>

#include <string_view>
#include <vector>

namespace ostrel {

// The headings of a markdown text, read from its lines without rendering it: levels, texts,
// anchors and lines as the reader page reports them once it has drawn the whole text, for the
// forms headings take in most documents (ATX and setext headings, also in quotes and list items;
// none in code, HTML blocks or tables). The page's own outline is the one to trust: this one
// stands in for it while a long document is drawn. Lines count from the text's first, front
// matter included. Reads the text once, a line at a time, holding no copy of it; never fails.
std::vector<RenderedHeading> sourceOutline(std::string_view markdown);

}
