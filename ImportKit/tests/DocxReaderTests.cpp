/*
 * Checks how Word documents are imported by building small packages from XML fragments, reading
 * them and comparing the outcome. Most tests fill a DocxParts, pass it to importParts and turn the
 * resulting document into Markdown with markdownOf, so their expected strings depend on the reader
 * and on MarkdownWriter together. Where the text would hide a detail, a test looks into the block
 * tree or the ImportReport instead. Input that must be refused goes through readFailure, which
 * hands back the thrown failure for comparison. The tests share only the constant style and
 * numbering strings and a few helpers, and each one builds its own input.
 */
#include "DocxFixture.h"

#include <ImportKit/DocxReader.h>
#include <ImportKit/MarkdownWriter.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

using Block = MarkdownDocument::Block;
using Inline = MarkdownDocument::Inline;

// The style ids are deliberately not the names: a paragraph refers to "H1" while the style is
// called "heading 1", so headings in these tests are found through the style's name. H1 also
// carries bold, which the case about heading bold depends on, and H8 lies beyond Markdown's six
// levels so that the cap can be seen.
const std::string headingStyles = R"(<w:style w:styleId="Title"><w:name w:val="Title"/></w:style>)"
                                  R"(<w:style w:styleId="H1"><w:name w:val="heading 1"/><w:rPr><w:b/></w:rPr></w:style>)"
                                  R"(<w:style w:styleId="H2"><w:name w:val="heading 2"/></w:style>)"
                                  R"(<w:style w:styleId="H6"><w:name w:val="heading 6"/></w:style>)"
                                  R"(<w:style w:styleId="H8"><w:name w:val="heading 8"/></w:style>)"
                                  R"(<w:style w:styleId="Code"><w:name w:val="Source Code"/></w:style>)"
                                  R"(<w:style w:styleId="Quote"><w:name w:val="Quote"/></w:style>)"
                                  R"(<w:style w:styleId="TOC1"><w:name w:val="toc 1"/></w:style>)";

// Paragraphs use the numId values: 1 leads to the bullets of abstract list 0, 5 to the numbered
// list 1, and 6 to list 2, whose format is "none". The bullet indents matter too, since a
// paragraph with the same left indent of 720 is expected to continue a level 0 item. Level 9 of
// list 1 has no start value on purpose, and no list defines level 12, which the tests use as an
// unresolvable level.
const std::string listNumbering
    = R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:pPr><w:ind w:left="720"/></w:pPr></w:lvl>)"
      R"(<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:pPr><w:ind w:left="1440"/></w:pPr></w:lvl></w:abstractNum>)"
      R"(<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/></w:lvl>)"
      R"(<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="lowerLetter"/></w:lvl><w:lvl w:ilvl="9"><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>)"
      R"(<w:abstractNum w:abstractNumId="2"><w:lvl w:ilvl="0"><w:numFmt w:val="none"/></w:lvl></w:abstractNum>)"
      R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="5"><w:abstractNumId w:val="1"/></w:num>)"
      R"(<w:num w:numId="6"><w:abstractNumId w:val="2"/></w:num>)";

// Drops at most one final newline, so that expected strings can end with their last visible
// character. A second newline would remain and make the comparison fail.
std::string markdownOf(const DocxImport& import)
{
    std::string text = MarkdownWriter::markdown(import.document);
    // The empty check has to come first, because back() on an empty string is undefined, and
    // several cases do expect an empty document.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Supplies both shared constants, so the style ids and numIds named in a body resolve. Tests that
// need relationships, notes or comments fill a DocxParts themselves.
std::string markdownWithStyles(const std::string& body)
{
    DocxParts parts;
    parts.body = body;
    parts.styles = headingStyles;
    parts.numbering = listNumbering;
    return markdownOf(importParts(parts));
}

// Turns a thrown failure into a value that can be compared. Only DocxReader::Failure is caught; an
// exception of another type leaves the helper and fails the test through GoogleTest.
DocxReader::Failure readFailure(const Bytes& bytes)
{
    try {
        DocxReader::read(bytes, "");
    } catch (const DocxReader::Failure& failure) {
        return failure;
    }
    // ADD_FAILURE is used because FAIL returns from the function without a value and so works only
    // in void functions. It has already marked the test as failed, so the value returned next
    // merely satisfies the signature; even a caller that expects compoundFile() cannot pass by
    // accident.
    ADD_FAILURE() << "read";
    return DocxReader::Failure::compoundFile();
}

// Both arguments go into the XML unescaped, so the properties must be complete elements and the
// text must already be escaped. The preserve attribute marks outer spaces as significant, which
// inputs such as " and " need.
std::string run(std::string_view properties, std::string_view text)
{
    return "<w:r><w:rPr>" + std::string(properties) + "</w:rPr><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r>";
}

}

TEST(DocxReader, RefusesCompoundFilesAndWrapsPackageFailures)
{
    // With these nine bytes the reader reports a compound file. The loop below passes just the
    // first seven, then none at all, and in both cases the input is treated as a package whose
    // archive cannot be read.
    Bytes compound = { 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0x00 };
    EXPECT_EQ(readFailure(compound), DocxReader::Failure::compoundFile());
    for (Bytes bytes : { Bytes(compound.begin(), compound.begin() + 7), Bytes() }) {
        auto failure = readFailure(bytes);
        EXPECT_EQ(failure.code(), DocxReader::Failure::Code::package);
        // This has to be an ASSERT, since the next lines dereference the package failure and must
        // not run without one.
        ASSERT_TRUE(failure.packageFailure());
        EXPECT_EQ(failure.packageFailure()->code(), OfficePackage::Failure::Code::archive);
        EXPECT_TRUE(failure.packageFailure()->archiveFailure());
    }
    DocxParts macro;
    macro.contentType = "application/vnd.ms-word.document.macroEnabled.main+xml";
    // The archive itself is readable here and the content type alone causes the refusal. The
    // expected value wraps a package failure in a reader failure, because the reader passes on
    // what the package layer reports instead of having a code of its own for macros.
    EXPECT_EQ(readFailure(makeDocx(macro)), DocxReader::Failure(OfficePackage::Failure(OfficePackage::Failure::Code::macroEnabled)));
}

// Separates two situations that look alike. A styles relationship whose target does not exist is
// treated as if there were no styles, and the text still arrives. A styles part that exists but
// does not parse makes the whole read fail.
TEST(DocxReader, BrokenStylesFailButMissingOnesAreAbsent)
{
    DocxParts missing;
    missing.body = paragraph("x");
    missing.relationships = R"(<Relationship Id="rId7" Type=")" + relationshipType + R"(styles" Target="nowhere.xml"/>)";
    EXPECT_EQ(markdownOf(importParts(missing)), "x");

    DocxParts broken;
    broken.body = paragraph("x");
    broken.relationships = R"(<Relationship Id="rId7" Type=")" + relationshipType + R"(styles" Target="bad.xml"/>)";
    // The file is stored under its full name in the package, while the relationship target is just
    // "bad.xml"; the target is resolved relative to the word folder.
    broken.files = { { "word/bad.xml", bytesOf("<w:styles><unclosed></w:styles>") } };
    auto failure = readFailure(makeDocx(broken));
    ASSERT_TRUE(failure.packageFailure());
    EXPECT_EQ(failure.packageFailure()->code(), OfficePackage::Failure::Code::badXML);
    // Only the beginning of the payload is compared: the part's full name, a colon and a space.
    // The parser's own wording after that may change without breaking the test.
    EXPECT_TRUE(failure.packageFailure()->payload().starts_with("word/bad.xml: "));
}

// The comments part holds one comment, yet the report must equal a default one. A document without
// a body is therefore not counted at all, rather than being reported as empty with one comment.
TEST(DocxReader, DocumentWithoutBodyIsEmptyWithAnEmptyReport)
{
    DocxParts parts;
    parts.document = "<w:document" + wordNamespaces + "/>";
    parts.comments = "<w:comments" + wordNamespaces + "><w:comment/></w:comments>";
    auto import = importParts(parts);
    EXPECT_TRUE(import.document.blocks.empty());
    EXPECT_EQ(import.report, ImportReport {});
}

TEST(DocxReader, ParagraphsHeadingsCodeQuotesAndRules)
{
    struct Case {
        const char* name;
        std::string body;
        std::string markdown;
    };
    // A Title pushes headings down one level: H1 becomes 2, H2 becomes 3, and H6 would become 7
    // but stops at 6. Two empty paragraphs between code lines give a single blank line, while a
    // code paragraph with a line break inside gets its own fence and splits its neighbours. Level
    // 12 has no definition, so that paragraph is not a list item; its checkbox is written back in
    // front of the text, and the two no-break spaces come out as one plain space.
    Case cases[] = {
        { "title raises headings", styledParagraph("Title", "T") + styledParagraph("H1", "A") + styledParagraph("H2", "B") + styledParagraph("H6", "C"),
            "# T\n\n## A\n\n### B\n\n###### C" },
        { "no title keeps levels; level 8 caps at 6", styledParagraph("H1", "A") + styledParagraph("H8", "Deep"), "# A\n\n###### Deep" },
        { "heading style bold is not carried", styledParagraph("H1", "Bold?"), "# Bold?" },
        { "empty heading dropped", "<w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr></w:p>" + paragraph("x"), "x" },
        { "code lines join across empty paragraphs", styledParagraph("Code", "a") + "<w:p><w:pPr><w:pStyle w:val=\"Code\"/></w:pPr></w:p>" + "<w:p/>" + styledParagraph("Code", "b"),
            "```\na\n\nb\n```" },
        { "code paragraph with a break stands alone", styledParagraph("Code", "a") + "<w:p><w:pPr><w:pStyle w:val=\"Code\"/></w:pPr><w:r><w:t>x</w:t><w:br/><w:t>y</w:t></w:r></w:p>" + styledParagraph("Code", "b"),
            "```\na\n```\n\n```\nx\ny\n```\n\n```\nb\n```" },
        { "quote paragraphs", styledParagraph("Quote", "one") + styledParagraph("Quote", "two") + paragraph("after"), "> one\n>\n> two\n\nafter" },
        { "table of contents paragraph dropped", styledParagraph("TOC1", "Intro 1") + paragraph("x"), "x" },
        { "bottom border is a rule", paragraph("a") + "<w:p><w:pPr><w:pBdr><w:bottom w:val=\"single\"/></w:pBdr></w:pPr></w:p>" + paragraph("b"), "a\n\n---\n\nb" },
        { "both borders give nothing", paragraph("a") + "<w:p><w:pPr><w:pBdr><w:top/><w:bottom/></w:pBdr></w:pPr></w:p>" + paragraph("b"), "a\n\nb" },
        { "formatting layers", "<w:p>" + run("<w:b/>", "bold") + run("", " and ") + run("<w:i/>", "it") + run("<w:strike/>", "gone") + run("<w:vertAlign w:val=\"superscript\"/>", "2") + "</w:p>",
            "**bold** and *it*~~gone~~<sup>2</sup>" },
        { "monospace runs join into one code span", "<w:p>" + run("<w:rFonts w:ascii=\"Consolas\"/>", "foo") + run("<w:rFonts w:ascii=\"Consolas\"/>", "bar") + run("", " x") + "</w:p>", "`foobar` x" },
        { "tabs, breaks and hyphens", "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:noBreakHyphen/><w:t>d</w:t><w:br w:type=\"page\"/></w:r></w:p>", "a b\\\nc-d" },
        { "hidden runs vanish", "<w:p>" + run("<w:vanish/>", "secret") + run("", "shown") + "</w:p>", "shown" },
        { "tracked changes", "<w:p><w:ins><w:r><w:t>new</w:t></w:r></w:ins><w:del><w:r><w:delText>old</w:delText></w:r></w:del></w:p><w:del>" + paragraph("gone") + "</w:del>",
            "new" },
        { "alternate content takes the fallback", "<mc:AlternateContent><mc:Choice Requires=\"x\">" + paragraph("choice") + "</mc:Choice><mc:Fallback>" + paragraph("fallback") + "</mc:Fallback></mc:AlternateContent>",
            "fallback" },
        { "content control around paragraphs", "<w:sdt><w:sdtPr/><w:sdtContent>" + paragraph("one") + paragraph("two") + "</w:sdtContent></w:sdt>", "one\n\ntwo" },
        { "placeholder control dropped", "<w:sdt><w:sdtPr><w:showingPlcHdr/></w:sdtPr><w:sdtContent>" + paragraph("Click here") + "</w:sdtContent></w:sdt>", "" },
        { "checkbox of an unresolved list item is put back", listParagraph("1", 12, "\u2612\u00A0\u00A0done"), "\u2612 done" },
        { "checkbox of a plain paragraph stays as written", paragraph("\u2612 done"), "\u2612 done" },
    };
    for (const Case& test : cases) {
        // Adds the row's name to a failure message, which would otherwise point to the same line
        // for every row. The checks use EXPECT, so later rows still run after one has failed.
        SCOPED_TRACE(test.name);
        EXPECT_EQ(markdownWithStyles(test.body), test.markdown);
    }
}

// Every body here uses the numIds from listNumbering, so changing a level, format or indent there
// changes these results.
TEST(DocxReader, ListsNestContinueAndTakeCheckboxes)
{
    struct Case {
        const char* name;
        std::string body;
        std::string markdown;
    };
    // A paragraph between items does not reset the counter: after "1. a" and "2. b" the next item
    // is 3. Level 9 is clamped to 8 and, with no start value, counts from 0, giving "0. x". The
    // format "none" normally yields an ordinary paragraph, but a leading checkbox still turns it
    // into a task. A plain paragraph indented by 720, the indent of bullet level 0, becomes a
    // second paragraph of the item above it.
    Case cases[] = {
        { "nested bullets", listParagraph("1", 0, "a") + listParagraph("1", 0, "b") + listParagraph("1", 1, "c") + listParagraph("1", 0, "d"),
            "- a\n- b\n  - c\n- d" },
        { "numbered list continues after a paragraph", listParagraph("5", 0, "a") + listParagraph("5", 0, "b") + paragraph("p") + listParagraph("5", 0, "c"),
            "1. a\n2. b\n\np\n\n3. c" },
        { "numId 0 switches numbering off", listParagraph("0", 0, "plain"), "plain" },
        { "none format is an ordinary paragraph", listParagraph("6", 0, "x"), "x" },
        { "none format with a checkbox is a task", listParagraph("6", 0, "\u2610 todo"), "- [ ] todo" },
        { "checked item", listParagraph("1", 0, "\u2612\u00A0\u00A0done"), "- [x] done" },
        { "undefined level is an ordinary paragraph", listParagraph("1", 12, "x"), "x" },
        { "level 9 clamps to 8 and starts at 0", listParagraph("5", 9, "x"), "0. x" },
        { "table closes the list", listParagraph("1", 0, "a") + "<w:tbl><w:tr><w:tc>" + paragraph("h") + "</w:tc></w:tr></w:tbl>", "- a\n\n| h |\n| --- |" },
        { "indented continuation joins the item", listParagraph("1", 0, "a") + "<w:p><w:pPr><w:ind w:left=\"720\"/></w:pPr><w:r><w:t>more</w:t></w:r></w:p>",
            "- a\n\n  more" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(markdownWithStyles(test.body), test.markdown);
    }
}

// Covers the three ways a link can be written: a hyperlink element with a relationship, a field
// spread over several runs, and a simple field with its instruction in an attribute. A target
// whose scheme is not accepted loses the link but keeps its text.
TEST(DocxReader, HyperlinksAllowOnlyWebAndMailSchemes)
{
    DocxParts parts;
    // The last raw string needs the delimiter x because its target contains a closing parenthesis
    // followed by a quote, which would end an ordinary raw string in the middle of the attribute.
    parts.relationships = R"(<Relationship Id="rL1" Type=")" + relationshipType + R"(hyperlink" Target="https://example.com/a" TargetMode="External"/>)"
        + R"(<Relationship Id="rL2" Type=")" + relationshipType + R"(hyperlink" Target="ftp://example.com" TargetMode="External"/>)"
        + R"(<Relationship Id="rL3" Type=")" + relationshipType + R"x(hyperlink" Target="javascript:alert(1)" TargetMode="External"/>)x";
    // The first link has a relationship and an anchor, and the result joins the two with a "#". In
    // the field, the address is the quoted argument and the \o switch with its tip leaves no trace
    // in the output. Its result is two runs with different formatting, and both must end up inside
    // one link.
    parts.body = "<w:p><w:hyperlink r:id=\"rL1\" w:anchor=\"sec\"><w:r><w:t>web</w:t></w:r></w:hyperlink></w:p>"
                 "<w:p><w:hyperlink r:id=\"rL2\"><w:r><w:t>ftp</w:t></w:r></w:hyperlink></w:p>"
                 "<w:p><w:hyperlink r:id=\"rL3\"><w:r><w:t>js</w:t></w:r></w:hyperlink></w:p>"
                 "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> HYPERLINK \"https://x.org\" \\o \"tip\" </w:instrText></w:r>"
                 "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>one</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>two</w:t></w:r>"
                 "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
                 "<w:p><w:fldSimple w:instr=\"HYPERLINK file:///etc/passwd \\l x\"><w:r><w:t>file</w:t></w:r></w:fldSimple></w:p>";
    EXPECT_EQ(markdownOf(importParts(parts)), "[web](https://example.com/a#sec)\n\nftp\n\njs\n\n[one**two**](https://x.org)\n\nfile");
}

TEST(DocxReader, FieldsSymbolsAndCheckboxes)
{
    struct Case {
        const char* name;
        std::string body;
        std::string markdown;
        ImportReport report;
    };
    // The two reports that differ from the default. Rows with an empty report also prove that
    // nothing was counted for them.
    ImportReport toc;
    toc.tableOfContents = true;
    ImportReport oneSymbol;
    oneSymbol.symbols = 1;
    // Writes a complete field in the order the format requires: begin, instruction, separate,
    // result, end, each in its own run. The extra argument is placed inside the begin element,
    // where form field data such as a checkbox state belongs.
    auto field = [](std::string_view instruction, std::string_view result, std::string_view beginExtra = "") {
        return "<w:r><w:fldChar w:fldCharType=\"begin\">" + std::string(beginExtra) + "</w:fldChar></w:r><w:r><w:instrText>" + std::string(instruction)
            + "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>" + std::string(result)
            + "</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    };
    // The code is the hexadecimal text of the attribute, so "2014" stands for U+2014 and not for a
    // decimal number.
    auto sym = [](std::string_view font, std::string_view code) {
        return "<w:r><w:sym w:font=\"" + std::string(font) + "\" w:char=\"" + std::string(code) + "\"/></w:r>";
    };
    // A table of contents is dropped and flagged, an index is dropped without a flag, and a page
    // number keeps its stored result. For a checkbox, an explicit checked value of false beats a
    // default of 1. The same code F0FC is a check mark in Wingdings but has no mapping in
    // Webdings, so there it is counted. Surrogates and control characters are also counted rather
    // than written. If a field never ends, the text before its separator is lost and the text
    // after it is kept.
    Case cases[] = {
        { "TOC drops its result", "<w:p>" + field("TOC \\o", "Contents") + "</w:p>" + paragraph("x"), "x", toc },
        { "INDEX drops without flag", "<w:p>" + field("INDEX", "Index") + "</w:p>" + paragraph("x"), "x", {} },
        { "PAGE keeps its result", "<w:p>" + field("PAGE", "7") + "</w:p>", "7", {} },
        { "checkbox default 1", "<w:p>" + field("FORMCHECKBOX", "", "<w:ffData><w:checkBox><w:default w:val=\"1\"/></w:checkBox></w:ffData>") + "<w:r><w:t>ok</w:t></w:r></w:p>",
            "\u2612 ok", {} },
        { "checked false wins over default", "<w:p>" + field("FORMCHECKBOX", "", "<w:ffData><w:checkBox><w:default w:val=\"1\"/><w:checked w:val=\"false\"/></w:checkBox></w:ffData>") + "<w:r><w:t>no</w:t></w:r></w:p>",
            "\u2610 no", {} },
        { "symbol font bullet", "<w:p>" + sym("Symbol", "F0B7") + "</w:p>", "\u2022", {} },
        { "symbol greek", "<w:p>" + sym("Symbol", "F061") + sym("Symbol", "F041") + "</w:p>", "\u03B1\u0391", {} },
        { "wingdings check", "<w:p>" + sym("Wingdings", "F0FC") + "</w:p>", "\u2714", {} },
        { "webdings unmapped", "<w:p>" + sym("Webdings", "F0FC") + "<w:r><w:t>x</w:t></w:r></w:p>", "x", oneSymbol },
        { "plain code point", "<w:p>" + sym("Any", "2014") + "</w:p>", "\u2014", {} },
        { "surrogate unmapped", "<w:p>" + sym("Any", "D800") + "<w:r><w:t>x</w:t></w:r></w:p>", "x", oneSymbol },
        { "control character unmapped", "<w:p>" + sym("Any", "0000") + "<w:r><w:t>x</w:t></w:r></w:p>", "x", oneSymbol },
        { "escape control unmapped", "<w:p>" + sym("Any", "1B") + "<w:r><w:t>x</w:t></w:r></w:p>", "x", oneSymbol },
        { "missing char", "<w:p><w:r><w:sym w:font=\"Symbol\"/><w:t>x</w:t></w:r></w:p>", "x", oneSymbol },
        { "begin without end keeps the result", "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/><w:instrText>REF x</w:instrText><w:t>dropped</w:t><w:fldChar w:fldCharType=\"separate\"/><w:t>kept</w:t></w:r></w:p>",
            "kept", {} },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto import = importBody(test.body);
        EXPECT_EQ(markdownOf(import), test.markdown);
        EXPECT_EQ(import.report, test.report);
    }
}

// One body gathers the different kinds of dropped content, so that the report can be compared as a
// whole and a count in the wrong field shows up.
TEST(DocxReader, ReportCountsWhatIsDropped)
{
    DocxParts parts;
    // Two header relationships point to the same part, and with the footer the expected count is
    // 2, not 3. What counts is the distinct parts, not the relationships.
    parts.relationships = R"(<Relationship Id="rH1" Type=")" + relationshipType + R"(header" Target="header1.xml"/>)"
        + R"(<Relationship Id="rH2" Type=")" + relationshipType + R"(header" Target="header1.xml"/>)"
        + R"(<Relationship Id="rF1" Type=")" + relationshipType + R"(footer" Target="footer1.xml"/>)";
    parts.comments = "<w:comments" + wordNamespaces + "><w:comment w:id=\"0\"/><w:comment w:id=\"1\"/></w:comments>";
    // Unknown elements in the w namespace are counted but their content is still read, so "inside
    // foo" and "bar" survive. In the x namespace the content goes as well, so "hidden" and "never"
    // must not appear. The equation's pieces "x" and "=2" join into one code span, and the empty
    // equation writes nothing although it is counted.
    parts.body = "<w:altChunk/><w:altChunk/><w:sectPr/><w:bookmarkStart w:name=\"b\"/><w:proofErr/>"
                 "<w:p><w:r><w:object/><w:t>o</w:t></w:r><m:oMath><m:r><m:t>x</m:t></m:r><m:r><m:t>=2</m:t></m:r></m:oMath><m:oMath/></w:p>"
                 "<w:foo>" + paragraph("inside foo") + "</w:foo><x:foo>" + paragraph("hidden") + "</x:foo>"
                 "<w:p><w:bar><w:r><w:t>bar</w:t></w:r></w:bar><x:baz><w:r><w:t>never</w:t></w:r></x:baz><w:r><w:bookmarkStart w:name=\"n\"/></w:r></w:p>";
    auto import = importParts(parts);
    EXPECT_EQ(markdownOf(import), "o`x=2`\n\ninside foo\n\nbar");
    ImportReport expected;
    expected.headersAndFooters = 2;
    expected.comments = 2;
    expected.objects = 1;
    expected.equations = 2;
    // Elements are counted by local name, so w:foo and x:foo add up to 2. The bookmarkStart
    // directly in the body is expected there and not counted; the one inside a run is. The section
    // properties and the proofing mark are also left out.
    expected.unknown = { { "altChunk", 2 }, { "foo", 2 }, { "bar", 1 }, { "baz", 1 }, { "bookmarkStart", 1 } };
    EXPECT_EQ(import.report, expected);

    // A comments part that does not parse only leaves the count at 0. Unlike broken styles, it
    // must not make the import fail, since comments affect nothing but the report.
    DocxParts badComments;
    badComments.body = paragraph("x");
    badComments.comments = "<w:comments";
    EXPECT_EQ(importParts(badComments).report.comments, 0);
}

// Word styles note references raised; the reference is written raised already, so the run's
// raise must not wrap it a second time. Raised text in the same run stays raised.
TEST(DocxReader, RaisedNoteReferencesAreRaisedOnce)
{
    DocxParts parts;
    // The raise comes from a character style instead of the run itself, so the test also needs the
    // reader to resolve the style before it can treat the reference specially.
    parts.styles = R"(<w:style w:type="character" w:styleId="FNRef"><w:name w:val="footnote reference"/><w:rPr><w:vertAlign w:val="superscript"/></w:rPr></w:style>)";
    parts.footnotes = R"(<w:footnote w:id="1"><w:p><w:r><w:t>body</w:t></w:r></w:p></w:footnote>)";
    parts.body = R"(<w:p><w:r><w:t>a</w:t></w:r><w:r><w:rPr><w:rStyle w:val="FNRef"/></w:rPr><w:footnoteReference w:id="1"/><w:t>x</w:t></w:r></w:p>)";
    auto import = importParts(parts);
    ASSERT_FALSE(import.document.blocks.empty());
    auto* body = import.document.blocks[0].as<Block::Paragraph>();
    ASSERT_TRUE(body);
    // The tree is compared as well as the Markdown, which shows that the reader keeps the
    // reference as a bare node and wraps only the "x" in a superscript.
    std::vector<Inline> expected = { Inline::text("a"), Inline::noteReference(1), Inline::superscript({ Inline::text("x") }) };
    EXPECT_EQ(body->content, expected);
    EXPECT_EQ(markdownOf(import), "a<sup>1</sup><sup>x</sup>\n\n---\n\n1. body");
}

// Numbers come from the order of first use in the body, not from the ids in the file. Footnote 2
// is referred to first and becomes 1, footnote 1 becomes 2, a repeated reference to footnote 2 is
// 1 again, and the endnote becomes 3.
TEST(DocxReader, NotesAreNumberedByFirstReference)
{
    DocxParts parts;
    auto note = [](std::string_view kind, std::string_view id, std::string_view body) {
        return "<w:" + std::string(kind) + " w:id=\"" + std::string(id) + "\">" + std::string(body) + "</w:" + std::string(kind) + ">";
    };
    auto reference = [](std::string_view kind, std::string_view id) {
        return "<w:r><w:" + std::string(kind) + "Reference w:id=\"" + std::string(id) + "\"/></w:r>";
    };
    // The two separator entries are not real notes: a reference to id -1 leaves nothing in the
    // text and takes no number. The second footnote refers to the first one, and that inner
    // reference is expected to vanish from its body.
    parts.footnotes = "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p/></w:footnote><w:footnote w:type=\"continuationSeparator\" w:id=\"0\"/>"
        + note("footnote", "1", paragraph("first")) + note("footnote", "2", "<w:p><w:r><w:t>second</w:t></w:r>" + reference("footnote", "1") + "</w:p>");
    // The endnote has the same id as a footnote on purpose; the two must be kept apart by kind as
    // well as by id.
    parts.endnotes = note("endnote", "1", paragraph("end"));
    parts.body = "<w:p><w:r><w:t>a</w:t></w:r>" + reference("footnote", "2") + reference("footnote", "1") + reference("footnote", "2")
        + reference("endnote", "1") + reference("footnote", "-1") + "</w:p><w:p>" + reference("footnote", "1") + "</w:p>";
    auto import = importParts(parts);
    EXPECT_EQ(import.report.notes, 3);
    // One block is the first paragraph and the other the notes. The second paragraph holds only a
    // repeated reference and is expected to leave no block.
    ASSERT_EQ(import.document.blocks.size(), 2u);
    auto* body = import.document.blocks[0].as<Block::Paragraph>();
    ASSERT_TRUE(body);
    std::vector<Inline> expected = { Inline::text("a"), Inline::noteReference(1), Inline::noteReference(2), Inline::noteReference(1), Inline::noteReference(3) };
    EXPECT_EQ(body->content, expected);
    auto* notes = import.document.blocks[1].as<Block::Notes>();
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->bodies.size(), 3u);
    // The bodies follow the assigned numbers, so index 0 belongs to note 1, which is footnote 2 in
    // the input.
    EXPECT_EQ(notes->bodies[0], std::vector<Block> { Block::paragraph({ Inline::text("second") }) });
    EXPECT_EQ(notes->bodies[1], std::vector<Block> { Block::paragraph({ Inline::text("first") }) });
    EXPECT_EQ(notes->bodies[2], std::vector<Block> { Block::paragraph({ Inline::text("end") }) });
}

TEST(DocxReader, TablesBecomePipeOrHTMLTables)
{
    auto cell = [](std::string_view properties, std::string_view content) {
        return "<w:tc><w:tcPr>" + std::string(properties) + "</w:tcPr>" + std::string(content) + "</w:tc>";
    };
    auto row = [](std::string cells) { return "<w:tr>" + cells + "</w:tr>"; };
    auto table = [](std::string rows) { return "<w:tbl><w:tblPr/><w:tblGrid/>" + rows + "</w:tbl>"; };
    struct Case {
        const char* name;
        std::string body;
        std::string markdown;
    };
    // A pipe table is used as long as the grid is regular. The first row sets header and
    // alignment, shorter rows are filled with blank cells up to the widest one, rows without cells
    // disappear, and two paragraphs in a cell are joined with a br. A real column span, a vertical
    // merge, a skipped leading column or a list in a cell switches to HTML. A span of 0 or of
    // non-numeric text counts as 1 and so keeps the pipe form. In the merge case, two continuing
    // cells below the first give a rowspan of 3.
    Case cases[] = {
        { "no rows", table(""), "" },
        { "rows without cells", table(row("") + row("")), "" },
        { "plain with bold header and alignments",
            table(row(cell("", "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr>" + run("<w:b/>", "A") + "</w:p>") + cell("", "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>B</w:t></w:r></w:p>"))
                + row(cell("", paragraph("1")) + cell("", paragraph("2")) + cell("", paragraph("3")))
                + row("") + row(cell("", paragraph("x") + paragraph("y")))),
            "| A | B |  |\n| ---: | :---: | --- |\n| 1 | 2 | 3 |\n| x<br>y |  |  |" },
        { "grid span makes HTML", table(row(cell("<w:gridSpan w:val=\"2\"/>", paragraph("wide"))) + row(cell("", paragraph("a &amp; b")) + cell("", paragraph("&lt;c&gt;")))),
            "<table>\n<tr><th colspan=\"2\">wide</th></tr>\n<tr><td>a &amp; b</td><td>&lt;c&gt;</td></tr>\n</table>" },
        { "span 0 or text counts as 1", table(row(cell("<w:gridSpan w:val=\"0\"/>", paragraph("a")) + cell("<w:gridSpan w:val=\"x\"/>", paragraph("b")))), "| a | b |\n| --- | --- |" },
        { "vertical merge",
            table(row(cell("<w:vMerge w:val=\"restart\"/>", paragraph("m")) + cell("", paragraph("1"))) + row(cell("<w:vMerge/>", "<w:p/>") + cell("", paragraph("2")))
                + row(cell("<w:vMerge/>", "<w:p/>") + cell("", paragraph("3")))),
            "<table>\n<tr><th rowspan=\"3\">m</th><th>1</th></tr>\n<tr><td>2</td></tr>\n<tr><td>3</td></tr>\n</table>" },
        { "grid before makes HTML", table("<w:tr><w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>" + cell("", paragraph("a")) + "</w:tr>"), "<table>\n<tr><th>a</th></tr>\n</table>" },
        { "list in a cell makes HTML", table(row(cell("", listParagraph("1", 0, "x &amp; y") + listParagraph("1", 0, "z")))), "<table>\n<tr><th>x &amp; y z</th></tr>\n</table>" },
        { "rows in a content control count", table("<w:sdt><w:sdtContent>" + row(cell("", paragraph("in"))) + "</w:sdtContent></w:sdt><w:ins>" + row(cell("", paragraph("no"))) + "</w:ins>"),
            "| in |\n| --- |" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(markdownWithStyles(test.body), test.markdown);
    }
}

TEST(DocxReader, HeadingAnchorsAndInternalLinks)
{
    auto heading = [](std::string_view text, std::string_view bookmark) {
        return "<w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr><w:bookmarkStart w:id=\"0\" w:name=\"" + std::string(bookmark)
            + "\"/><w:r><w:t>" + std::string(text) + "</w:t></w:r><w:bookmarkEnd w:id=\"0\"/></w:p>";
    };
    auto link = [](std::string_view anchor, std::string_view text) {
        return "<w:p><w:hyperlink w:anchor=\"" + std::string(anchor) + "\"><w:r><w:rPr><w:b/></w:rPr><w:t>" + std::string(text) + "</w:t></w:r></w:hyperlink></w:p>";
    };
    std::string cellHeading = "<w:tbl><w:tr><w:tc>" + heading("Inside", "cell") + "</w:tc></w:tr></w:tbl>";
    std::string body = heading("Results", "r1") + heading("Results", "r2") + heading("???", "q1") + heading("???", "q2") + cellHeading
        + heading("After table", "after") + "<w:p><w:bookmarkStart w:name=\"plain\"/><w:r><w:t>plain</w:t></w:r></w:p>"
        + link("r2", "to second") + link("q2", "to q") + link("after", "to after") + link("plain", "to plain") + link("cell", "to cell")
        + link("missing", "nowhere");
    EXPECT_EQ(markdownWithStyles(body),
        "# Results\n\n# Results\n\n# ???\n\n# ???\n\n<table>\n<tr><th>Inside</th></tr>\n</table>\n\n# After table\n\nplain\n\n"
        "[**to second**](#results-1)\n\n[**to q**](#section-1)\n\n[**to after**](#after-table)\n\n**to plain**\n\n**to cell**\n\n**nowhere**");
    // Heading ids never leak the running number.
    DocxParts parts;
    parts.styles = headingStyles;
    parts.body = body;
    // The document and its blocks are reached as plain members, which keeps an import returned by
    // value alive for the whole loop. Putting a function call that returns a reference in between
    // could end its life too early.
    for (const Block& block : importParts(parts).document.blocks) {
        if (auto* found = block.as<Block::Heading>()) {
            EXPECT_EQ(found->id, "");
        }
    }
}

// The literal heading "Intro-1" comes first and takes the anchor intro-1, although no link points
// to it. The three equal headings then get intro, intro-2 and intro-3: the second would be
// intro-1, finds it taken and moves on. Counting repeats of the text alone would give two headings
// the same anchor.
TEST(DocxReader, ManyEqualHeadingsGetDistinctAnchors)
{
    std::string body;
    for (int i = 0; i < 3; ++i)
        body += "<w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr><w:bookmarkStart w:name=\"b" + std::to_string(i) + "\"/><w:r><w:t>Intro</w:t></w:r></w:p>";
    body = "<w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr><w:r><w:t>Intro-1</w:t></w:r></w:p>" + body;
    for (int i = 0; i < 3; ++i)
        body += "<w:p><w:hyperlink w:anchor=\"b" + std::to_string(i) + "\"><w:r><w:t>l</w:t></w:r></w:hyperlink></w:p>";
    EXPECT_EQ(markdownWithStyles(body), "# Intro-1\n\n# Intro\n\n# Intro\n\n# Intro\n\n[l](#intro)\n\n[l](#intro-2)\n\n[l](#intro-3)");
}

// Strict files use other namespace and relationship URIs for the same elements. They have to be
// recognised in three places: the package relationship that leads to the main document, the
// hyperlink relationship, and the namespaces of the document itself.
TEST(DocxReader, StrictPackagesReadLikeTransitionalOnes)
{
    DocxParts parts;
    parts.packageRelationships = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                                 R"(<Relationship Id="rId1" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument" Target="word/document.xml"/>)"
                                 R"(</Relationships>)";
    parts.relationships = R"(<Relationship Id="rL" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/hyperlink" Target="https://example.org" TargetMode="External"/>)";
    parts.document = R"(<?xml version="1.0"?><w:document xmlns:w="http://purl.oclc.org/ooxml/wordprocessingml/main" xmlns:r="http://purl.oclc.org/ooxml/officeDocument/relationships">)"
                     R"(<w:body><w:p><w:pPr><w:pStyle w:val="Heading2"/></w:pPr><w:r><w:t>Strict</w:t></w:r></w:p>)"
                     R"(<w:p><w:hyperlink r:id="rL"><w:r><w:rPr><w:b/></w:rPr><w:t>link</w:t></w:r></w:hyperlink></w:p></w:body></w:document>)";
    EXPECT_EQ(markdownOf(importParts(parts)), "## Strict\n\n[**link**](https://example.org)");
}

// Bookmarks in body headings can be reached from inside a note, but a heading within a note
// provides no target, so "side" arrives as plain text. The reference in the title does not become
// part of its anchor, which stays "top".
TEST(DocxReader, LinksFromNotesReachBodyHeadingsButNotNoteHeadings)
{
    DocxParts parts;
    parts.styles = headingStyles;
    parts.footnotes = R"(<w:footnote w:id="1"><w:p><w:pPr><w:pStyle w:val="H1"/></w:pPr><w:bookmarkStart w:name="inNote"/><w:r><w:t>Note head</w:t></w:r></w:p>)"
                      R"(<w:p><w:hyperlink w:anchor="top"><w:r><w:t>up</w:t></w:r></w:hyperlink><w:hyperlink w:anchor="inNote"><w:r><w:t>side</w:t></w:r></w:hyperlink></w:p></w:footnote>)";
    parts.body = R"(<w:p><w:pPr><w:pStyle w:val="Title"/></w:pPr><w:bookmarkStart w:name="top"/><w:r><w:t>Top</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>)";
    auto import = importParts(parts);
    ASSERT_EQ(import.document.blocks.size(), 2u);
    auto* heading = import.document.blocks[0].as<Block::Heading>();
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->level, 1);
    auto* notes = import.document.blocks[1].as<Block::Notes>();
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->bodies.size(), 1u);
    ASSERT_EQ(notes->bodies[0].size(), 2u);
    // The note's heading keeps its level: the title rule only raises top-level headings.
    EXPECT_EQ(notes->bodies[0][0], Block::heading(1, "", { Inline::text("Note head") }));
    std::vector<Inline> links = { Inline::link("#top", std::nullopt, { Inline::text("up") }), Inline::text("side") };
    EXPECT_EQ(notes->bodies[0][1], Block::paragraph(links));
}
