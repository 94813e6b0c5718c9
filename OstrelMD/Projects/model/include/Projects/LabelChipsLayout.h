#pragma once

#include <Projects/ShownLabel.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// What the chips and dots of a document draw, and what they read to assistive technologies.
struct LabelChipsLayout {
    // How many chips are drawn, and the "+N" after them (empty when none are hidden).
    static std::size_t drawnChips(const std::vector<ShownLabel>& labels, std::size_t limit);
    static std::string overflowText(const std::vector<ShownLabel>& labels, std::size_t drawn);
    // "Labels: A, B, C", all names, not only the drawn ones.
    static std::string accessibleLabel(const std::vector<ShownLabel>& labels);
    // A chip: its name, with ", from the file" for a front-matter tag.
    static std::string chipAccessibleLabel(const ShownLabel& label);
    // Dots show at most three labels.
    static constexpr std::size_t dotLimit = 3;
    // All names joined with ", ", the dots' tooltip.
    static std::string names(const std::vector<ShownLabel>& labels);
};

}
