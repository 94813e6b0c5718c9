/*
 * Pins the XML text that DocxStyles produces for numbering and styles, and the page size chosen
 * for a region. The checks compare exact strings or count substrings instead of parsing, so even a
 * harmless change in attribute order or spacing fails them. The numbering tests work from an array
 * of list instances to the shared definitions and the numbers that point at them, using nthElement
 * to look inside one definition. The tests share no changing state and can run in any order.
 */
#include <ExportKit/DocxStyles.h>

#include "DocxTestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using ostrel::testing::occurrences;
using ListKind = DocxStyles::ListKind;

namespace {

// Its line break is the only one in the style sheet, which StyleSheetIsFixed counts.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The text between the n-th (from 0) opening of `element` and its end tag.
std::string nthElement(std::string_view text, std::string_view element, std::size_t n)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i <= n; ++i) {
        // The space after the name keeps "w:abstractNum" from matching "w:abstractNumId", so an
        // element without attributes is not found. Later rounds start one past the last hit, or
        // they would find it again.
        at = text.find("<" + std::string(element) + " ", i == 0 ? 0 : at + 1);
        // Fewer than n + 1 openings give an empty string, in which the callers' counts and
        // searches then fail.
        if (at == std::string_view::npos)
            return {};
    }
    const std::string end = "</" + std::string(element) + ">";
    const std::size_t close = text.find(end, at);
    // The result includes both the opening and the end tag. It stops at the first end tag after
    // the opening, so the element must not contain another of its own name.
    return std::string(text.substr(at, close + end.size() - at));
}

}

// Letter applies to the listed American regions and the Philippines, whatever the letter case.
// Other input gets A4, including an empty region and "USA", which is not a two-letter code.
TEST(DocxStyles, PageSizeByRegion)
{
    struct Case {
        const char* region;
        PageSize page;
    };
    // US and DE spell out the numbers, so a wrong value in letter() or a4() cannot go unnoticed by
    // agreeing with itself. In twips, letter is 8.5 x 1440 = 12240 wide, and A4 is 210 / 25.4 x
    // 1440, rounded to 11906.
    const Case cases[] = {
        { "US", PageSize { 12240, 15840, 1440 } },
        { "us", PageSize::letter() },
        { "Ca", PageSize::letter() },
        { "MX", PageSize::letter() },
        { "PH", PageSize::letter() },
        { "DE", PageSize { 11906, 16838, 1440 } },
        { "GB", PageSize::a4() },
        { "", PageSize::a4() },
        { "USA", PageSize::a4() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        EXPECT_EQ(PageSize::forRegion(c.region), c.page);
    }
}

TEST(DocxStyles, EmptyNumberingHasNoDefinitions)
{
    // Even without lists the result is a complete part with its root element, written with a
    // separate end tag.
    EXPECT_EQ(DocxStyles::numberingXML({}),
        declaration + "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"></w:numbering>");
}

TEST(DocxStyles, NumberingGivesEachListItsOwnDefinitionAndNumber)
{
    // The values are kind, nesting level counted from 0, and first number: the second list is an
    // ordered one at level 1 that starts at 5.
    const DocxStyles::ListInstance lists[] = {
        { ListKind::bullet, 0, 1 },
        { ListKind::ordered, 1, 5 },
        { ListKind::task, 0, 1 },
    };
    const std::string xml = DocxStyles::numberingXML(lists);
    EXPECT_EQ(occurrences(xml, "<w:abstractNum "), 3u);
    EXPECT_NE(xml.find("<w:abstractNum w:abstractNumId=\"0\"><w:nsid w:val=\"4B510000\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<w:abstractNum w:abstractNumId=\"1\"><w:nsid w:val=\"4B510001\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<w:abstractNum w:abstractNumId=\"2\"><w:nsid w:val=\"4B510002\"/>"), std::string::npos);
    // Definitions are numbered from 0 but lists from 1, so list 2 points at definition 1. The
    // leading end tag shows that the numbers follow the last definition, the order the format
    // requires.
    EXPECT_NE(xml.find("</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
                       "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"1\">"
                       "<w:startOverride w:val=\"5\"/></w:lvlOverride></w:num>"
                       "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"2\"/></w:num></w:numbering>"),
        std::string::npos);
    // Only the ordered list has an override; bullets and tasks have no count to restart.
    EXPECT_EQ(occurrences(xml, "<w:lvlOverride"), 1u);

    const std::string ordered = nthElement(xml, "w:abstractNum", 1);
    // A definition describes all nine levels, even though the list uses one. Just level 1 starts
    // at 5 and the other eight at 1. Its text is "%2." because the placeholders count levels from
    // 1.
    EXPECT_EQ(occurrences(ordered, "<w:lvl "), 9u);
    EXPECT_EQ(occurrences(ordered, "<w:start w:val=\"5\"/>"), 1u);
    EXPECT_EQ(occurrences(ordered, "<w:start w:val=\"1\"/>"), 8u);
    EXPECT_NE(ordered.find("<w:lvl w:ilvl=\"1\"><w:start w:val=\"5\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%2.\"/>"),
        std::string::npos);
}

// Eight lists need only five definitions. Bullets share one at any level, and so do ordered lists
// starting at 1, since all nine levels then start alike. With another start the level matters: 3
// at level 1 and 3 at level 2 are separate definitions, while the two lists with 3 at level 1
// share theirs.
TEST(DocxStyles, ListsThatReadTheSameShareADefinition)
{
    const DocxStyles::ListInstance lists[] = {
        { ListKind::bullet, 0, 1 },
        { ListKind::ordered, 0, 1 },
        { ListKind::bullet, 2, 1 },
        { ListKind::ordered, 1, 1 },
        { ListKind::ordered, 1, 3 },
        { ListKind::ordered, 2, 3 },
        { ListKind::ordered, 1, 3 },
        { ListKind::task, 1, 1 },
    };
    const std::string xml = DocxStyles::numberingXML(lists);
    EXPECT_EQ(occurrences(xml, "<w:abstractNum "), 5u);
    EXPECT_EQ(occurrences(xml, "<w:num "), 8u);
    // Definition ids follow first use. Ordered lists carry a start override even when it is 1,
    // because lists that share a definition would otherwise continue one another's count in Word.
    // These strings stop before the closing tags, while the bullet and task strings show that
    // nothing follows the definition id.
    const char* expectedNumbers[] = {
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>",
        "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/>",
        "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"0\"/></w:num>",
        "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"1\"><w:startOverride w:val=\"1\"/>",
        "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"2\"/><w:lvlOverride w:ilvl=\"1\"><w:startOverride w:val=\"3\"/>",
        "<w:num w:numId=\"6\"><w:abstractNumId w:val=\"3\"/><w:lvlOverride w:ilvl=\"2\"><w:startOverride w:val=\"3\"/>",
        "<w:num w:numId=\"7\"><w:abstractNumId w:val=\"2\"/><w:lvlOverride w:ilvl=\"1\"><w:startOverride w:val=\"3\"/>",
        "<w:num w:numId=\"8\"><w:abstractNumId w:val=\"4\"/></w:num>",
    };
    for (const char* number : expectedNumbers) {
        SCOPED_TRACE(number);
        EXPECT_NE(xml.find(number), std::string::npos);
    }
    // Each shared definition starts the level its lists restart.
    const std::string third = nthElement(xml, "w:abstractNum", 2);
    EXPECT_NE(third.find("<w:lvl w:ilvl=\"1\"><w:start w:val=\"3\"/>"), std::string::npos);
    EXPECT_EQ(occurrences(third, "<w:start w:val=\"1\"/>"), 8u);
}

TEST(DocxStyles, LevelsByKind)
{
    struct Case {
        ListKind kind;
        int level;
        std::string expected;
    };
    // Only bullet levels carry this font; the ordered and task levels are expected without run
    // properties.
    const std::string arial = "<w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:eastAsia=\"Arial\" w:cs=\"Arial\"/></w:rPr>";
    // Builds the expected bullet level. The glyphs repeat every three levels, so level 5 has the
    // third (5 % 3 = 2), and each level adds 720 to the indent: level 5 gives 6 x 720 = 4320.
    auto bullet = [&](int level, const char* glyph, int indent) {
        return "<w:lvl w:ilvl=\"" + std::to_string(level) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\""
            + glyph + "\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"" + std::to_string(indent)
            + "\" w:hanging=\"360\"/></w:pPr>" + arial + "</w:lvl>";
    };
    // The cases reach level 8, the last one. A task level has no number format and empty text but
    // keeps the same indent as the others, 9 x 720 = 6480 at level 8.
    const Case cases[] = {
        { ListKind::bullet, 0, bullet(0, "\u2022", 720) },
        { ListKind::bullet, 1, bullet(1, "\u25E6", 1440) },
        { ListKind::bullet, 2, bullet(2, "\u25AA", 2160) },
        { ListKind::bullet, 3, bullet(3, "\u2022", 2880) },
        { ListKind::bullet, 5, bullet(5, "\u25AA", 4320) },
        { ListKind::bullet, 6, bullet(6, "\u2022", 5040) },
        { ListKind::bullet, 8, bullet(8, "\u25AA", 6480) },
        { ListKind::ordered, 0,
            "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/>"
            "<w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>" },
        { ListKind::task, 8,
            "<w:lvl w:ilvl=\"8\"><w:start w:val=\"1\"/><w:numFmt w:val=\"none\"/><w:lvlText w:val=\"\"/>"
            "<w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"6480\" w:hanging=\"360\"/></w:pPr></w:lvl>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(DocxStyles::levelXML(c.kind, c.level, 1), c.expected);
    }
}

TEST(DocxStyles, StyleSheetIsFixed)
{
    const std::string styles = DocxStyles::stylesXML();
    // Two calls must give the same text, so nothing in it may depend on earlier calls.
    EXPECT_EQ(styles, DocxStyles::stylesXML());
    EXPECT_TRUE(styles.starts_with(declaration + "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                                 "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\""));
    EXPECT_TRUE(styles.ends_with("</w:style></w:styles>"));
    // Equals the number of ids listed below, so a new style has to be added in both places.
    EXPECT_EQ(occurrences(styles, "<w:style "), 17u);
    EXPECT_EQ(occurrences(styles, "\n"), 1u);
    const char* ids[] = { "Normal", "Title", "Heading1", "Heading2", "Heading3", "Heading4", "Heading5", "Heading6",
        "Quote", "Code", "ListParagraph", "TableText", "DefaultParagraphFont", "Hyperlink", "InlineCode",
        "TableNormal", "TableGrid" };
    std::size_t previous = 0;
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        // The closing quote makes the whole id match. Each search starts from the beginning, and
        // the comparison with the previous position then checks the order.
        const std::size_t at = styles.find("w:styleId=\"" + std::string(id) + "\"");
        ASSERT_NE(at, std::string::npos);
        EXPECT_GT(at, previous);
        previous = at;
    }
    // Normal is the default paragraph style. Its line value counts 240ths of a line, so 264 is a
    // spacing of 1.1.
    EXPECT_NE(styles.find("<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                          "<w:qFormat/><w:pPr><w:spacing w:after=\"160\" w:line=\"264\" w:lineRule=\"auto\"/></w:pPr>"),
        std::string::npos);
    // The outline level counts from 0, so heading 6 has 5. Text sizes are in half points: 22 is 11
    // points.
    EXPECT_NE(styles.find("<w:style w:type=\"paragraph\" w:styleId=\"Heading6\"><w:name w:val=\"heading 6\"/>"
                          "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/>"
                          "<w:keepLines/><w:spacing w:before=\"240\" w:after=\"120\"/><w:outlineLvl w:val=\"5\"/></w:pPr>"
                          "<w:rPr><w:b/><w:bCs/><w:i/><w:iCs/><w:color w:val=\"595959\"/><w:sz w:val=\"22\"/>"
                          "<w:szCs w:val=\"22\"/></w:rPr></w:style>"),
        std::string::npos);
    EXPECT_NE(styles.find("<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/>"
                          "<w:basedOn w:val=\"TableNormal\"/><w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" "
                          "w:space=\"0\" w:color=\"D0D7DE\"/>"),
        std::string::npos);
}

TEST(DocxStyles, BorderConstants)
{
    // Border widths are in eighths of a point: 18 is 2.25 points, and the 4 of the table borders
    // is half a point.
    EXPECT_EQ(DocxStyles::quoteBorder(), "<w:left w:val=\"single\" w:sz=\"18\" w:space=\"8\" w:color=\"D0D7DE\"/>");
    // One match for each side of the code block.
    EXPECT_EQ(occurrences(DocxStyles::codeBorders(), "w:color=\"E1E4E8\"/>"), 4u);
    EXPECT_TRUE(DocxStyles::tableBorders().ends_with("<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"D0D7DE\"/>"));
    // The size is written twice, the second time for complex scripts such as Arabic, which do not
    // use the first.
    EXPECT_EQ(DocxStyles::sizes(19), "<w:sz w:val=\"19\"/><w:szCs w:val=\"19\"/>");
}
