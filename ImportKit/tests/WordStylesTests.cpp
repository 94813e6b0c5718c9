/*
 * Checks how Word's style and numbering parts are read into paragraph roles, run formats and list
 * levels. The tests build small XML trees from string fragments, hand the raw root pointer to
 * WordStyles, WordNumbering or RunFormat, and query the result. Numbering is built on top of an
 * existing WordStyles, because a list definition can name a style and lead through it to another
 * definition. The trees stay in local variables while they are queried, which keeps the root
 * pointers valid.
 */
#include "DocxFixture.h"

#include <ImportKit/WordStyles.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// The fragment goes in unescaped, so callers must pass well-formed markup. wordNamespaces follows
// the root name directly and therefore has to start with white space.
std::shared_ptr<const XML::Element> parseWord(std::string_view root, const std::string& inner)
{
    std::string text = "<w:" + std::string(root) + wordNamespaces + ">" + inner + "</w:" + std::string(root) + ">";
    return XML::parse(bytesOf(text), XML::Limits(100000, 256));
}

// Id and name are pasted into attribute values as they are, so neither may hold a double quote, an
// ampersand or a less-than sign. The extra markup lands after w:name as further children of the
// style.
std::string style(std::string_view id, std::string_view name, std::string_view extra = "")
{
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + std::string(id) + "\"><w:name w:val=\"" + std::string(name) + "\"/>"
        + std::string(extra) + "</w:style>";
}

}

TEST(WordStyles, RolesFromNamesIdsAndOutlineLevels)
{
    using Kind = ParagraphRole::Kind;
    // No style here is marked as default, so an undefined id such as Heading3 has only its own
    // spelling to be classified by. The last style has no name, which leaves its id Title as the
    // source of its role.
    auto tree = parseWord("styles",
        style("T", "Title") + style("H2", "HEADING 2") + style("Q", "Intense Quote") + style("Src", "Source Code")
            + style("CodeBlock", "Code Block", R"(<w:basedOn w:val="Src"/>)") + style("QuoteH", "Quote", R"(<w:basedOn w:val="H2"/>)")
            + style("Toc3", "TOC 3") + style("TocH", "toc Heading") + style("Toc", "toc") + style("TocX", "toc x")
            + style("H0", "heading 0") + style("H10", "heading 10")
            + style("Outline", "Body", R"(<w:pPr><w:outlineLvl w:val="2"/></w:pPr>)")
            + R"(<w:style w:styleId="Title"/>)");
    WordStyles styles(tree.get());
    struct Case {
        std::optional<std::string> id;
        std::optional<std::int64_t> outline;
        std::optional<ParagraphRole> expected;
    };
    // QuoteH is based on a heading 2, yet its own name decides. Outline levels count from 0 and
    // headings from 1, so the style's outlineLvl 2 gives heading 3 and a direct 8 gives heading 9.
    // A 9 means no heading, and given directly it masks the 2 of the style Outline instead of
    // falling back to it.
    Case cases[] = {
        { "T", {}, ParagraphRole { Kind::title } },
        { "Title", {}, ParagraphRole { Kind::title } },
        { "H2", {}, ParagraphRole { Kind::heading, 2 } },
        { "Q", {}, ParagraphRole { Kind::quote } },
        { "CodeBlock", {}, ParagraphRole { Kind::code } },
        { "QuoteH", {}, ParagraphRole { Kind::quote } },
        { "Toc3", {}, ParagraphRole { Kind::tableOfContents } },
        { "TocH", {}, ParagraphRole { Kind::tableOfContents } },
        { "Toc", {}, std::nullopt },
        { "TocX", {}, std::nullopt },
        { "H0", {}, std::nullopt },
        { "H10", {}, std::nullopt },
        { "Heading3", {}, ParagraphRole { Kind::heading, 3 } },
        { "Heading 3", {}, std::nullopt },
        { std::nullopt, 0, ParagraphRole { Kind::heading, 1 } },
        { std::nullopt, 8, ParagraphRole { Kind::heading, 9 } },
        { std::nullopt, 9, std::nullopt },
        { "Outline", {}, ParagraphRole { Kind::heading, 3 } },
        { "Outline", 9, std::nullopt },
    };
    for (const Case& test : cases) {
        // Prints -1 for a missing outline level, since 0 is a real one.
        SCOPED_TRACE(test.id.value_or("(none)") + " " + std::to_string(test.outline.value_or(-1)));
        EXPECT_EQ(styles.role(test.id, test.outline), test.expected);
    }
}

TEST(WordStyles, DefaultParagraphStyleAndDuplicates)
{
    // A and B both claim to be the default; B comes later and spells its type with a capital, and
    // A must be chosen. C is defined twice, and the later definition replaces the earlier.
    auto tree = parseWord("styles",
        R"(<w:style w:type="paragraph" w:default="1" w:styleId="A"><w:name w:val="Heading 1"/></w:style>)"
        R"(<w:style w:type="Paragraph" w:default="1" w:styleId="B"><w:name w:val="Normal"/></w:style>)"
        R"(<w:style w:styleId="C"><w:name w:val="First"/></w:style><w:style w:styleId="C"><w:name w:val="Second"/></w:style>)");
    WordStyles styles(tree.get());
    EXPECT_EQ(styles.defaultParagraph, "A");
    EXPECT_EQ(styles.styles.at("C").name, "Second");
    EXPECT_EQ(styles.role(std::nullopt, std::nullopt), (ParagraphRole { ParagraphRole::Kind::heading, 1 }));
    // An undefined id is classified by the default style's chain first.
    EXPECT_EQ(styles.role("Heading3", std::nullopt), (ParagraphRole { ParagraphRole::Kind::heading, 1 }));
}

TEST(WordStyles, ChainsEndAtCyclesAndAfterThirtyTwoStyles)
{
    std::string inner = style("A", "a", R"(<w:basedOn w:val="B"/>)") + style("B", "b", R"(<w:basedOn w:val="A"/>)");
    // Each style is based on the next, and S39 on the undefined S40. The chain from S0 could run
    // to 40 styles, so a result of 32 shows the cap at work and not the missing end.
    for (int i = 0; i < 40; ++i)
        inner += style("S" + std::to_string(i), "s", "<w:basedOn w:val=\"S" + std::to_string(i + 1) + "\"/>");
    auto tree = parseWord("styles", inner);
    WordStyles styles(tree.get());
    EXPECT_EQ(styles.chain("A").size(), 2u);
    EXPECT_EQ(styles.chain("S0").size(), 32u);
    // With no default style in the part, a paragraph without an id has nothing to start from.
    EXPECT_TRUE(styles.chain(std::nullopt).empty());
}

TEST(WordStyles, RunFormatsFromPropertiesAndStyles)
{
    struct Case {
        const char* properties;
        RunFormat expected;
    };
    // An empty optional means the properties say nothing, which differs from false, an explicit
    // switch-off.
    auto format = [](std::optional<bool> bold, std::optional<bool> strike, std::optional<bool> monospace) {
        RunFormat result;
        result.bold = bold;
        result.strike = strike;
        result.monospace = monospace;
        return result;
    };
    // Only known off words, in either case, turn a property off, so "none" still means bold.
    // Double strike counts as strike even beside a strike that is off. One monospace font in ascii
    // or hAnsi is enough, while eastAsia is not considered.
    Case cases[] = {
        { "<w:b/>", format(true, {}, {}) },
        { "<w:b w:val=\"0\"/>", format(false, {}, {}) },
        { "<w:b w:val=\"OFF\"/>", format(false, {}, {}) },
        { "<w:b w:val=\"False\"/>", format(false, {}, {}) },
        { "<w:b w:val=\"none\"/>", format(true, {}, {}) },
        { "<w:dstrike/><w:strike w:val=\"false\"/>", format({}, true, {}) },
        { "<w:dstrike w:val=\"0\"/>", format({}, {}, {}) },
        { "<w:rFonts w:ascii=\"Menlo\"/>", format({}, {}, true) },
        { "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Courier New\"/>", format({}, {}, true) },
        { "<w:rFonts w:eastAsia=\"Courier\"/>", format({}, {}, {}) },
        { "<w:rFonts w:ascii=\"Calibri\"/>", format({}, {}, false) },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.properties);
        auto tree = parseWord("rPr", test.properties);
        EXPECT_EQ(RunFormat(tree.get()), test.expected);
    }
    auto tree = parseWord("styles",
        R"(<w:style w:type="character" w:styleId="IC"><w:name w:val="Inline Code"/></w:style>)"
        R"(<w:style w:styleId="Code"><w:name w:val="Code"/></w:style>)"
        R"(<w:style w:styleId="Strong"><w:name w:val="Emph"/><w:rPr><w:b/><w:vanish/></w:rPr></w:style>)"
        R"(<w:style w:styleId="P"><w:name w:val="P"/><w:rPr><w:b w:val="0"/><w:i/></w:rPr></w:style>)");
    WordStyles styles(tree.get());
    EXPECT_EQ(styles.runFormat(std::nullopt, "IC", false).monospace, true);
    EXPECT_EQ(styles.runFormat("Code", std::nullopt, true).monospace, std::nullopt);
    // The two styles disagree on bold, and the character style's true beats the paragraph style's
    // 0. Italic comes through from P because Strong does not mention it.
    RunFormat mixed = styles.runFormat("P", "Strong", true);
    EXPECT_EQ(mixed.bold, true);
    EXPECT_EQ(mixed.italic, true);
    EXPECT_EQ(mixed.hidden, true);
}

TEST(WordNumbering, LevelsOverridesAndLinks)
{
    auto styleTree = parseWord("styles",
        R"(<w:style w:type="numbering" w:styleId="ListStyle"><w:name w:val="List Style"/><w:pPr><w:numPr><w:numId w:val="9"/></w:numPr></w:pPr></w:style>)"
        R"(<w:style w:type="numbering" w:styleId="Loop1"><w:name w:val="l1"/></w:style>)"
        R"(<w:style w:type="numbering" w:styleId="Loop2"><w:name w:val="l2"/></w:style>)");
    WordStyles styles(styleTree.get());
    // Number 2 reaches its levels through ListStyle, which leads to number 9 and definition 2,
    // hence lowerLetter. Definitions 3 and 4 link to each other through Loop1 and Loop2, so
    // following number 3 must stop without a level.
    auto tree = parseWord("numbering",
        R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:pPr><w:ind w:left="720"/></w:pPr></w:lvl>)"
        R"(<w:lvl w:ilvl="1"><w:start w:val="x"/></w:lvl><w:lvl><w:numFmt w:val="roman"/></w:lvl></w:abstractNum>)"
        R"(<w:abstractNum w:abstractNumId="1"><w:numStyleLink w:val="ListStyle"/></w:abstractNum>)"
        R"(<w:abstractNum w:abstractNumId="2"><w:styleLink w:val="ListStyle"/><w:lvl w:ilvl="0"><w:numFmt w:val="lowerLetter"/></w:lvl></w:abstractNum>)"
        R"(<w:abstractNum w:abstractNumId="3"><w:numStyleLink w:val="Loop1"/><w:styleLink w:val="Loop2"/></w:abstractNum>)"
        R"(<w:abstractNum w:abstractNumId="4"><w:numStyleLink w:val="Loop2"/><w:styleLink w:val="Loop1"/></w:abstractNum>)"
        R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="1"><w:startOverride w:val="5"/></w:lvlOverride></w:num>)"
        R"(<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>)"
        R"(<w:num w:numId="3"><w:abstractNumId w:val="3"/></w:num>)"
        R"(<w:num w:numId="9"><w:abstractNumId w:val="2"/></w:num>)");
    WordNumbering numbering(tree.get(), styles);
    auto first = numbering.level("1", 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (WordNumbering::Level { "bullet", 1, 720 }));
    // The start "x" is unreadable and the override supplies 5; the missing format becomes decimal.
    EXPECT_EQ(numbering.level("1", 1), (WordNumbering::Level { "decimal", 5, std::nullopt }));
    // The w:lvl without w:ilvl is not filed as level 2, nor did it replace the bullet at level 0.
    EXPECT_EQ(numbering.level("1", 2), std::nullopt);
    EXPECT_EQ(numbering.level("2", 0)->format, "lowerLetter");
    EXPECT_EQ(numbering.level("3", 0), std::nullopt);
    EXPECT_EQ(numbering.level("404", 0), std::nullopt);
}
