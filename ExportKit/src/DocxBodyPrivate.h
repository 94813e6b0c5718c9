#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The character formatting that travels down the inline tree.
struct InlineStyle {
    bool strong = false;
    bool emphasis = false;
    bool strikethrough = false;
    bool code = false;
    bool link = false;

    InlineStyle withStrong() const { InlineStyle s = *this; s.strong = true; return s; }
    InlineStyle withEmphasis() const { InlineStyle s = *this; s.emphasis = true; return s; }
    InlineStyle withStrikethrough() const { InlineStyle s = *this; s.strikethrough = true; return s; }
    InlineStyle withCode() const { InlineStyle s = *this; s.code = true; return s; }
    InlineStyle withLink() const { InlineStyle s = *this; s.link = true; return s; }
};

struct ParagraphProperties {
    struct Numbering {
        std::int64_t id = 0;
        int level = 0;
    };
    struct Indent {
        std::int64_t left = 0;
        std::int64_t hanging = 0;
    };

    std::optional<std::string> style;
    std::optional<Numbering> numbering;
    std::optional<std::string> borders;
    std::optional<Indent> indent;
    std::optional<std::string> alignment;

    // "w:pPr" with the present fields, or empty text when none is.
    void appendXML(std::string& out) const;
    std::string xml() const { std::string out; appendXML(out); return out; }

    // An ordinary text paragraph: the "Quote" style inside quotes, whose own indent covers the
    // first quote level.
    static ParagraphProperties forText(std::int64_t indent, int depth);
};

// "w:rPr" for a style and vertical alignment, or empty text.
void appendRunProperties(std::string& out, const InlineStyle& style, std::optional<std::string_view> verticalAlignment);

// One run holding `text` (tabs as "w:tab", line breaks as blanks), or nothing when the text
// yields no content.
void appendTextRun(std::string& out, std::string_view text, const InlineStyle& style,
    std::optional<std::string_view> verticalAlignment);

}
