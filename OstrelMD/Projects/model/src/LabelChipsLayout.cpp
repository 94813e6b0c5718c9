/*
 * Caps the number of label chips to draw and builds the texts that go with them, for the eye and
 * for accessibility.
 */
#include <Projects/LabelChipsLayout.h>

#include <algorithm>

namespace ostrel {

std::size_t LabelChipsLayout::drawnChips(const std::vector<ShownLabel>& labels, std::size_t limit)
{
    return std::min(labels.size(), limit);
}

std::string LabelChipsLayout::overflowText(const std::vector<ShownLabel>& labels, std::size_t drawn)
{
    // Five labels with three drawn give "+2"; when every label is drawn the text is empty, so no
    // "+0" appears.
    if (labels.size() <= drawn)
        return {};
    return "+" + std::to_string(labels.size() - drawn);
}

std::string LabelChipsLayout::names(const std::vector<ShownLabel>& labels)
{
    std::string text;
    for (const auto& label : labels) {
        if (!text.empty())
            text += ", ";
        text += label.name;
    }
    return text;
}

std::string LabelChipsLayout::accessibleLabel(const std::vector<ShownLabel>& labels)
{
    return "Labels: " + names(labels);
}

std::string LabelChipsLayout::chipAccessibleLabel(const ShownLabel& label)
{
    return label.fromFile ? label.name + ", from the file" : label.name;
}

}
