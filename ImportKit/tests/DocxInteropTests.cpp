// The Word reader against documents made by other producers (pandoc, python-docx), compared
// with pandoc's own reading; and the written markdown read back by the renderer under node.
// Each check is skipped when its tool is missing.
#include "DocxFixture.h"
#include "DocxInteropSupport.h"

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

const char* sampleMarkdown = R"(# Introduction

Some *emphasis*, **strong** text, ~~struck~~ and `code`, with [a link](https://example.com/page).

## Lists

- apple
- banana
  - nested
- cherry

1. one
2. two
3. three

## Table

| Name | Value |
|:-----|------:|
| alpha | 1 |
| beta | 2 |

> A quoted line.

A note reference.[^1]

[^1]: The note body.

## Internal

See [the introduction](#introduction).

```
code block line
second line
```
)";

}

// Converts markdown to .docx with pandoc into `folder`; returns the package's path.
std::filesystem::path pandocDocx(const TemporaryFolder& folder, std::string_view markdown)
{
    std::ofstream(folder / "sample.md") << markdown;
    auto result = runProgram(folder.path(), { "pandoc", "-f", "gfm", "-t", "docx", "-o", "sample.docx", "sample.md" });
    EXPECT_EQ(result.status, 0) << result.errors;
    return folder / "sample.docx";
}

TEST(DocxInterop, PandocDocumentsAgreeWithPandocsOwnReading)
{
    if (!available("pandoc"))
        GTEST_SKIP() << "needs pandoc";
    TemporaryFolder folder;
    auto docx = pandocDocx(folder, sampleMarkdown);
    auto json = runProgram(folder.path(), { "pandoc", "-f", "docx", "-t", "json", docx.string() });
    ASSERT_EQ(json.status, 0) << json.errors;
    Outline theirs = pandocOutline(nlohmann::json::parse(json.output));
    DocxImport import = DocxReader::read(readFile(docx), "pictures");
    Outline ours = ourOutline(import.document);

    EXPECT_EQ(ours.headings, theirs.headings);
    EXPECT_EQ(ours.tables, theirs.tables);
    EXPECT_EQ(ours.notes, theirs.notes);
    EXPECT_EQ(import.report.notes, 1);
    ASSERT_FALSE(theirs.links.empty());
    ASSERT_FALSE(ours.links.empty());
    EXPECT_EQ(ours.links.front(), theirs.links.front());
    // pandoc puts a heading's bookmark between paragraphs, where bookmarks carry nothing over:
    // the internal link keeps its text.
    EXPECT_EQ(std::find(ours.links.begin(), ours.links.end(), "#introduction"), ours.links.end());
    ASSERT_FALSE(import.document.blocks.empty());
    EXPECT_TRUE(import.document.blocks.back().as<Block::Notes>());

    std::string markdown = MarkdownWriter::markdown(import.document);
    for (const char* expected : { "# Introduction", "- apple", "  - nested", "1. one", "| Name | Value |", "A note reference.<sup>1</sup>\n", "See the introduction.",
             "code block line" })
        EXPECT_NE(markdown.find(expected), std::string::npos) << expected << "\n" << markdown;
}

TEST(DocxInterop, PythonDocxDefaultDocumentImports)
{
    TemporaryFolder folder;
    std::ofstream(folder / "make.py") << "import sys, docx\n"
                                         "d = docx.Document()\n"
                                         "d.add_heading('Title text', 0)\n"
                                         "d.add_heading('Part one', 1)\n"
                                         "d.add_paragraph('First item', style='List Bullet')\n"
                                         "d.add_paragraph('Second item', style='List Bullet')\n"
                                         "p = d.add_paragraph('plain ')\n"
                                         "p.add_run('bold').bold = True\n"
                                         "t = d.add_table(rows=2, cols=2)\n"
                                         "t.cell(0, 0).text = 'a'\n"
                                         "t.cell(1, 1).text = 'd'\n"
                                         "d.save(sys.argv[1])\n";
    if (runProgram(folder.path(), { "/usr/bin/python3", "make.py", "made.docx" }).status != 0)
        GTEST_SKIP() << "needs python3-docx";
    DocxImport import = DocxReader::read(readFile(folder / "made.docx"), "");
    std::string markdown = MarkdownWriter::markdown(import.document);
    EXPECT_EQ(markdown, "# Title text\n\n## Part one\n\n- First item\n- Second item\n\nplain **bold**\n\n| a |  |\n| --- | --- |\n|  | d |\n");
}

// Notes of several shapes: two paragraphs, a list, a reference used twice, a reference at the
// start of a paragraph and one inside strong text.
const char* notesMarkdown = R"(# Notes

First claim.[^a] Second claim.[^b]

[^c] opens this paragraph, and **strong[^a]** repeats the first.

- an item with a note[^d]

[^a]: The first note.
[^b]: A note of two paragraphs.

    Its second paragraph.
[^c]: A note holding a list:

    - one
    - two
[^d]: Last.
)";

// Notes where their written form meets other markdown: a reference opening a paragraph, in a
// heading, in a table cell and standing alone; bodies that are empty, code, a quote, a heading
// or two paragraphs; a reference used twice.
Bytes builtNotesDocx()
{
    auto reference = [](std::string_view id) { return "<w:r><w:footnoteReference w:id=\"" + std::string(id) + "\"/></w:r>"; };
    auto note = [](std::string_view id, const std::string& body) { return "<w:footnote w:id=\"" + std::string(id) + "\">" + body + "</w:footnote>"; };
    DocxParts parts;
    parts.styles = R"(<w:style w:type="paragraph" w:styleId="H1"><w:name w:val="heading 1"/></w:style>)"
                   R"(<w:style w:type="paragraph" w:styleId="Code"><w:name w:val="Source Code"/></w:style>)"
                   R"(<w:style w:type="paragraph" w:styleId="Q"><w:name w:val="Quote"/></w:style>)";
    parts.footnotes = R"(<w:footnote w:type="separator" w:id="-1"><w:p/></w:footnote>)" + note("1", paragraph("plain body"))
        + note("2", "") + note("3", styledParagraph("Code", "let x = 1") + styledParagraph("Code", "let y = 2"))
        + note("4", styledParagraph("Q", "quoted")) + note("5", styledParagraph("H1", "Note heading") + paragraph("after"))
        + note("6", paragraph("one") + paragraph("two")) + note("7", paragraph("1. not a list"));
    parts.body = "<w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr><w:r><w:t>Title</w:t></w:r>" + reference("1") + "</w:p>" + "<w:p>"
        + reference("2") + "<w:r><w:t xml:space=\"preserve\"> opens this</w:t></w:r></w:p>" + "<w:p>" + reference("3") + "</w:p>"
        + "<w:tbl><w:tr><w:tc>" + paragraph("head") + "</w:tc></w:tr><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r>" + reference("4")
        + "</w:p></w:tc></w:tr></w:tbl>" + "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>strong</w:t></w:r><w:r><w:rPr><w:b/></w:rPr>"
        + "<w:footnoteReference w:id=\"5\"/></w:r>" + reference("6") + reference("1") + reference("7") + "</w:p>";
    return makeDocx(parts);
}

TEST(DocxInterop, WrittenMarkdownReadsBackToTheSameDocument)
{
    if (auto missing = missingRenderer(); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    if (!available("pandoc"))
        GTEST_SKIP() << "needs pandoc";
    struct Case {
        const char* name;
        const char* markdown; // made into .docx by pandoc; none: the built package
        std::int64_t notes;
    };
    const Case cases[] = {
        { "sample", sampleMarkdown, 1 },
        // pandoc gives every reference a note of its own, the repeated one too.
        { "pandoc notes", notesMarkdown, 5 },
        { "built notes", nullptr, 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        DocxImport import = DocxReader::read(c.markdown ? readFile(pandocDocx(folder, c.markdown)) : builtNotesDocx(), "pictures");
        EXPECT_EQ(import.report.notes, c.notes);
        expectReadsBack(import.document);
    }
}
