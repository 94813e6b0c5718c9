/*
 * Builds the styles and numbering parts of a Word package and picks the paper size for a region.
 * Small helpers return XML fragments for fonts, sizes and borders, which buildStyles combines into
 * a table of definitions and then writes out in one loop. The numbering part works in two passes:
 * it first reduces the lists to distinct definitions, then writes those definitions followed by
 * one number for each list. Style ids are a contract with the code that writes paragraphs and
 * runs, which refers to Quote, Hyperlink and InlineCode by these exact names. Fixed fragments are
 * built on first use and kept for the life of the program.
 */
#include <ExportKit/DocxStyles.h>

#include "XmlPrivate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

namespace ostrel {

namespace {

// Makes one element for each side, in the order given, so callers list the sides in schema order.
// Size is in eighths of a point and space in points: a size of 4 draws a half-point line, 18 one
// of 2.25 points.
std::string borders(std::initializer_list<const char*> sides, int size, int space, const char* color)
{
    std::string out;
    for (const char* side : sides) {
        out += "<w:";
        out += side;
        out += " w:val=\"single\" w:sz=\"" + std::to_string(size) + "\" w:space=\"" + std::to_string(space)
            + "\" w:color=\"" + color + "\"/>";
    }
    return out;
}

// One row of the style table. The pointers are not owned and must outlive the row; they refer to
// literals or to the static heading arrays. A null basedOn or next leaves that element out. The
// strings are ready XML: paragraph and run get their w:pPr and w:rPr wrapper when written, while
// flags and table go in as they are, so table brings its own w:tblPr.
struct StyleDefinition {
    const char* type;
    bool isDefault;
    const char* id;
    const char* name;
    const char* basedOn;
    const char* next;
    std::string flags;
    std::string paragraph;
    std::string run;
    std::string table;
};

// Spacing is in twentieths of a point, so a before of 360 is 18 points and the fixed after of 120
// is 6. Outline levels count from 0, so heading 1 passes 0. keepNext holds the heading on the same
// page as the paragraph that follows it.
std::string headingParagraph(int before, int outline)
{
    return "<w:keepNext/><w:keepLines/><w:spacing w:before=\"" + std::to_string(before)
        + "\" w:after=\"120\"/><w:outlineLvl w:val=\"" + std::to_string(outline) + "\"/>";
}

std::string buildStyles()
{
    const std::string qFormat = "<w:qFormat/>";
    const std::string hidden = "<w:semiHidden/><w:unhideWhenUsed/>";
    const std::string bold = "<w:b/><w:bCs/>";
    std::vector<StyleDefinition> styles = {
        { "paragraph", true, "Normal", "Normal", nullptr, nullptr, qFormat,
            "<w:spacing w:after=\"160\" w:line=\"264\" w:lineRule=\"auto\"/>",
            DocxStyles::fonts("Arial") + DocxStyles::sizes(22), "" },
        { "paragraph", false, "Title", "Title", "Normal", "Normal", qFormat,
            "<w:spacing w:after=\"240\"/><w:contextualSpacing/>", "<w:kern w:val=\"28\"/>" + DocxStyles::sizes(52), "" },
    };
    // Sizes are in half-points: 40 is 20 points, and the last two levels have the 11 points of
    // body text. Both arrays are indexed by level - 1 and need one entry for each of the six
    // levels.
    const std::array<int, 6> headingSizes { 40, 32, 28, 24, 22, 22 };
    const std::array<int, 6> headingBefore { 360, 320, 280, 240, 240, 240 };
    static const std::array<std::string, 6> headingIds { "Heading1", "Heading2", "Heading3", "Heading4", "Heading5",
        "Heading6" };
    static const std::array<std::string, 6> headingNames { "heading 1", "heading 2", "heading 3", "heading 4",
        "heading 5", "heading 6" };
    for (int level = 1; level <= 6; ++level) {
        std::string run = bold;
        // Levels 5 and 6 share size and spacing, so italics and a gray color tell them apart.
        if (level == 6)
            run += "<w:i/><w:iCs/><w:color w:val=\"595959\"/>";
        run += DocxStyles::sizes(headingSizes[level - 1]);
        styles.push_back({ "paragraph", false, headingIds[level - 1].c_str(), headingNames[level - 1].c_str(), "Normal",
            "Normal", qFormat, headingParagraph(headingBefore[level - 1], level - 1), run, "" });
    }
    // The left indent of 720 is the value ParagraphProperties::forText compares with when it
    // decides whether a quote needs an indent of its own, so the two must change together.
    styles.push_back({ "paragraph", false, "Quote", "Quote", "Normal", "Normal", qFormat,
        "<w:pBdr>" + DocxStyles::quoteBorder() + "</w:pBdr><w:ind w:left=\"720\" w:right=\"0\"/>",
        "<w:color w:val=\"57606A\"/>", "" });
    styles.push_back({ "paragraph", false, "Code", "Code", "Normal", nullptr, qFormat,
        "<w:keepLines/><w:pBdr>" + DocxStyles::codeBorders()
            + "</w:pBdr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F3F4F6\"/>"
              "<w:spacing w:before=\"80\" w:after=\"240\" w:line=\"240\" w:lineRule=\"auto\"/>"
              "<w:ind w:left=\"86\" w:right=\"86\"/>",
        DocxStyles::fonts("Courier New") + "<w:noProof/>" + DocxStyles::sizes(19), "" });
    styles.push_back({ "paragraph", false, "ListParagraph", "List Paragraph", "Normal", nullptr, qFormat,
        "<w:spacing w:after=\"80\"/><w:ind w:left=\"720\"/><w:contextualSpacing/>", "", "" });
    styles.push_back({ "paragraph", false, "TableText", "Table Text", "Normal", nullptr, qFormat,
        "<w:spacing w:before=\"40\" w:after=\"40\" w:line=\"240\" w:lineRule=\"auto\"/>", "", "" });
    styles.push_back({ "character", true, "DefaultParagraphFont", "Default Paragraph Font", nullptr, nullptr,
        "<w:uiPriority w:val=\"1\"/>" + hidden, "", "", "" });
    styles.push_back({ "character", false, "Hyperlink", "Hyperlink", "DefaultParagraphFont", nullptr,
        "<w:unhideWhenUsed/>", "", "<w:color w:val=\"0563C1\"/><w:u w:val=\"single\"/>", "" });
    styles.push_back({ "character", false, "InlineCode", "Inline Code", "DefaultParagraphFont", nullptr, qFormat, "",
        DocxStyles::fonts("Courier New") + "<w:noProof/>" + DocxStyles::sizes(20)
            + "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F3F4F6\"/>",
        "" });
    // The left and right cell margins of 108 twentieths of a point (5.4 points) reach TableGrid
    // through basedOn, so that style adds borders and nothing else.
    styles.push_back({ "table", true, "TableNormal", "Normal Table", nullptr, nullptr,
        "<w:uiPriority w:val=\"99\"/>" + hidden, "", "",
        "<w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
        "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
        "<w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>" });
    styles.push_back({ "table", false, "TableGrid", "Table Grid", "TableNormal", nullptr, "", "", "",
        "<w:tblPr><w:tblBorders>" + DocxStyles::tableBorders() + "</w:tblBorders></w:tblPr>" });

    std::string out(xml::declaration);
    out += "<w:styles xmlns:w=\"";
    out += xml::wordMain;
    // The defaults repeat the font, size and spacing of Normal, so text outside a paragraph style
    // looks the same. With the auto rule a line value counts in 240ths of a line, so 264 means 1.1
    // lines.
    out += "\"><w:docDefaults><w:rPrDefault><w:rPr>" + DocxStyles::fonts("Arial") + DocxStyles::sizes(22)
        + "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
          "<w:spacing w:after=\"160\" w:line=\"264\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>";
    for (const StyleDefinition& style : styles) {
        out += "<w:style w:type=\"";
        out += style.type;
        out += '"';
        if (style.isDefault)
            out += " w:default=\"1\"";
        out += " w:styleId=\"";
        out += style.id;
        out += "\"><w:name w:val=\"";
        out += style.name;
        out += "\"/>";
        if (style.basedOn)
            out += std::string("<w:basedOn w:val=\"") + style.basedOn + "\"/>";
        if (style.next)
            out += std::string("<w:next w:val=\"") + style.next + "\"/>";
        // The schema fixes the order from here on: name, basedOn, next, the flags, then paragraph,
        // run and table properties. Empty paragraph and run texts get no wrapper.
        out += style.flags;
        if (!style.paragraph.empty())
            out += "<w:pPr>" + style.paragraph + "</w:pPr>";
        if (!style.run.empty())
            out += "<w:rPr>" + style.run + "</w:rPr>";
        out += style.table;
        out += "</w:style>";
    }
    out += "</w:styles>";
    return out;
}

}

// Compares the whole upper-cased code with the list, so "us" matches and an empty or longer text
// such as "en-US" does not. Regions that do not match get A4 from forRegion.
bool PageSize::isLetterRegion(std::string_view region)
{
    static const std::array<std::string_view, 14> letterRegions { "BZ", "CA", "CL", "CO", "CR", "GT", "MX", "NI", "PA",
        "PH", "PR", "SV", "US", "VE" };
    std::string upper(region);
    // toupper needs a value in the range of unsigned char; a negative char would be undefined
    // behavior.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return std::find(letterRegions.begin(), letterRegions.end(), upper) != letterRegions.end();
}

PageSize PageSize::forRegion(std::string_view region) { return isLetterRegion(region) ? letter() : a4(); }

// Names the font for all four script slots, since a slot left out would take its font from
// elsewhere for that script.
std::string DocxStyles::fonts(std::string_view font)
{
    std::string f(font);
    return "<w:rFonts w:ascii=\"" + f + "\" w:hAnsi=\"" + f + "\" w:eastAsia=\"" + f + "\" w:cs=\"" + f + "\"/>";
}

// Takes half-points, so 19 gives 9.5 points. w:szCs carries the same size for complex scripts such
// as Arabic, which ignore w:sz.
std::string DocxStyles::sizes(std::int64_t halfPoints)
{
    const std::string n = std::to_string(halfPoints);
    return "<w:sz w:val=\"" + n + "\"/><w:szCs w:val=\"" + n + "\"/>";
}

const std::string& DocxStyles::codeBorders()
{
    // Built once, on the first call, so the returned reference stays valid for later callers. The
    // other two border functions work the same way.
    static const std::string text = borders({ "top", "left", "bottom", "right" }, 4, 4, "E1E4E8");
    return text;
}

const std::string& DocxStyles::quoteBorder()
{
    static const std::string text = borders({ "left" }, 18, 8, "D0D7DE");
    return text;
}

const std::string& DocxStyles::tableBorders()
{
    static const std::string text
        = borders({ "top", "left", "bottom", "right", "insideH", "insideV" }, 4, 0, "D0D7DE");
    return text;
}

std::string DocxStyles::stylesXML() { return buildStyles(); }

std::string DocxStyles::levelXML(ListKind kind, int level, std::int64_t start)
{
    static const char* const glyphs[] = { "\u2022", "\u25E6", "\u25AA" };
    std::string format;
    std::string text;
    switch (kind) {
    case ListKind::bullet:
        format = "bullet";
        // The three glyphs repeat with depth: level 3 uses the first again. Adding 3 before the
        // second remainder keeps the index in range for a negative level, where -1 % 3 is -1 and
        // ends up as 2.
        text = glyphs[((level % 3) + 3) % 3];
        break;
    case ListKind::ordered:
        format = "decimal";
        // Word replaces %1 with the number of the first level, so the placeholder is one more than
        // the zero-based level: level 2 gives "%3.".
        text = "%" + std::to_string(level + 1) + ".";
        break;
    case ListKind::task:
        // With no number format and no level text, a task item gets the list indent but no marker
        // from the numbering.
        format = "none";
        break;
    }
    // Each level indents by another 720, so level 2 starts at 2160, and the marker hangs 360 to
    // the left of the text. The level is widened before the addition so that the product is
    // computed in 64 bits.
    std::string out = "<w:lvl w:ilvl=\"" + std::to_string(level) + "\"><w:start w:val=\"" + std::to_string(start)
        + "\"/><w:numFmt w:val=\"" + format + "\"/><w:lvlText w:val=\"" + text
        + "\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"" + std::to_string((std::int64_t(level) + 1) * 720)
        + "\" w:hanging=\"360\"/></w:pPr>";
    if (kind == ListKind::bullet)
        out += "<w:rPr>" + fonts("Arial") + "</w:rPr>";
    out += "</w:lvl>";
    return out;
}

std::string DocxStyles::numberingXML(std::span<const ListInstance> lists)
{
    // Lists whose definitions would read the same share one: a definition differs only in the
    // start of the list's own level, and every number restarts its level with an override, so
    // a document of many short lists does not carry nine levels for each.
    std::map<std::tuple<ListKind, int, std::int64_t>, std::size_t> definitionOf;
    std::vector<ListInstance> definitions;
    std::vector<std::size_t> definitionIndices;
    definitionIndices.reserve(lists.size());
    for (const ListInstance& list : lists) {
        // With a start of 1 the level makes no difference, since the other levels start at 1 too,
        // so it is set to 0 to let such lists share. Ordered lists with level and start (0, 1),
        // (2, 1) and (2, 5) give two definitions and the indices 0, 0, 1.
        const ListInstance key { list.kind, list.start == 1 ? 0 : list.level, list.start };
        // The size before the push is the index the new definition will get, so the map and the
        // vector must grow together.
        const auto [found, added] = definitionOf.try_emplace({ key.kind, key.level, key.start }, definitions.size());
        if (added)
            definitions.push_back(key);
        definitionIndices.push_back(found->second);
    }
    std::string out(xml::declaration);
    out += "<w:numbering xmlns:w=\"";
    out += xml::wordMain;
    out += "\">";
    for (std::size_t n = 0; n < definitions.size(); ++n) {
        const ListInstance& definition = definitions[n];
        char nsid[16];
        // The id is eight hexadecimal digits and grows with n, so definitions stay distinct: the
        // second one gets 4B510001.
        std::snprintf(nsid, sizeof nsid, "%08X", unsigned(0x4B510000u + n));
        out += "<w:abstractNum w:abstractNumId=\"" + std::to_string(n) + "\"><w:nsid w:val=\"" + nsid
            + "\"/><w:multiLevelType w:val=\"hybridMultilevel\"/>";
        for (int level = 0; level <= 8; ++level)
            out += levelXML(definition.kind, level, level == definition.level ? definition.start : 1);
        out += "</w:abstractNum>";
    }
    // The schema wants all abstractNum elements before the first num. Numbers start at 1 because a
    // numId of 0 means no numbering, so the list at index n is referred to as n + 1.
    for (std::size_t n = 0; n < lists.size(); ++n) {
        const ListInstance& list = lists[n];
        out += "<w:num w:numId=\"" + std::to_string(n + 1) + "\"><w:abstractNumId w:val=\""
            + std::to_string(definitionIndices[n]) + "\"/>";
        // The override uses the list's own level, not the one in the shared definition, which may
        // have been set to 0. Without it, ordered lists that share a definition would go on
        // counting from one another.
        if (list.kind == ListKind::ordered) {
            out += "<w:lvlOverride w:ilvl=\"" + std::to_string(list.level) + "\"><w:startOverride w:val=\""
                + std::to_string(list.start) + "\"/></w:lvlOverride>";
        }
        out += "</w:num>";
    }
    out += "</w:numbering>";
    return out;
}

}
