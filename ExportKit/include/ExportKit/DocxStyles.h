#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ostrel {

// An exported page, in twips; the margin is the same on all four sides.
struct PageSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t margin = 0;
    bool operator==(const PageSize&) const = default;

    static constexpr PageSize letter() { return { 12240, 15840, 1440 }; }
    static constexpr PageSize a4() { return { 11906, 16838, 1440 }; }

    // Letter for the regions that use it (compared upper-cased), A4 for every other region and
    // for none.
    static PageSize forRegion(std::string_view region);
    static bool isLetterRegion(std::string_view region);
};

// The fixed style sheet and the list numbering of an exported Word document, and the small
// property builders the body writer shares with them.
struct DocxStyles {
    enum class ListKind { bullet, ordered, task };

    // One numbering instance; the body writes the 1-based position of an instance in its list
    // of instances as the numbering identifier.
    struct ListInstance {
        ListKind kind = ListKind::bullet;
        int level = 0; // 0...8
        std::int64_t start = 1;
        bool operator==(const ListInstance&) const = default;
    };

    // "w:rFonts" with every script set to `font`.
    static std::string fonts(std::string_view font);
    // "w:sz" and "w:szCs" in half-points.
    static std::string sizes(std::int64_t halfPoints);

    static const std::string& codeBorders();
    static const std::string& quoteBorder();
    static const std::string& tableBorders();

    // The complete "word/styles.xml"; the same text for every document.
    static std::string stylesXML();
    // One "w:lvl" of a numbering definition.
    static std::string levelXML(ListKind kind, int level, std::int64_t start);
    // The complete "word/numbering.xml": one number per instance, and one abstract definition
    // for each set of instances whose definitions would read the same.
    static std::string numberingXML(std::span<const ListInstance> lists);
};

}
