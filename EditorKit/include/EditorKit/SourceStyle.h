#pragma once

#include <string>

namespace ostrel {

// The colour roles of the source styling.
enum class SourceColor { text, marker, code, link };
enum class FontTrait { bold, italic };

// The colours of the source styling as CSS colour strings; an empty `text` means the view's own text
// colour, so light and dark themes need nothing further.
struct SourceStyle {
    std::string text;
    std::string marker;
    std::string code;
    std::string link;

    const std::string& color(SourceColor role) const;
    // Secondary text for markers, purple for code, the accent blue for links.
    static const SourceStyle& standard();

    friend bool operator==(const SourceStyle&, const SourceStyle&) = default;
};

}
