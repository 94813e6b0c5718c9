#pragma once

#include <RenderKit/RenderedHeading.h>

#include <string>
#include <vector>

namespace ostrel {

// A rendered body: the HTML fragment, how many diagrams it holds and its headings in order.
struct RenderOutput {
    std::string html;
    int mermaidCount = 0;
    std::vector<RenderedHeading> headings;

    friend bool operator==(const RenderOutput&, const RenderOutput&) = default;
};

}
