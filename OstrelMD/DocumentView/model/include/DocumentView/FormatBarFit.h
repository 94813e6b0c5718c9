#pragma once

#include <cstddef>
#include <vector>

namespace ostrel {

// How much of the format bar stands in the room it has. The Style menu always does; the tools
// follow in order while they fit, and those that do not go to the overflow menu, whose button
// then takes room of its own.
struct FormatBarFit {
    // `fixed`: the width of what always stands (the Style menu and the bar's margins); `more`: the
    // overflow button's; `tools`: each tool's width, in order, a group's divider counted with its
    // first tool. The number of tools, from the first, that stand in `available`.
    static std::size_t fittingTools(double available, double fixed, double more, const std::vector<double>& tools);
};

}
