/*
 * Runs the same Markdown through sourceOutline, which works from the text, and through
 * ScriptRenderer, and requires the same headings from both. The renderer is the reference:
 * pageOutline takes the front matter off, renders the body and returns its headings with lines
 * counted in the whole document. Short documents cover single heading forms and look-alikes, a
 * generated one covers length, and a last group must give no headings at all.
 */
#include <RenderKit/FrontMatter.h>
#include <RenderKit/ScriptRenderer.h>
#include <RenderKit/SourceOutline.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel {
namespace {

// The outline the reader page reports for `markdown`: the renderer's, of the body the page is
// given, its lines counted from the front matter's start.
std::vector<RenderedHeading> pageOutline(ScriptRenderer& renderer, std::string_view markdown)
{
    auto split = FrontMatter::split(markdown);
    // The renderer sees only the body, so without this offset a document with front matter would
    // report its headings too near the top. Without front matter, body and document start on the
    // same line and the offset is 0.
    const int lineOffset = split.frontMatter ? split.frontMatter->lineCount : 0;
    return renderer.render(split.body, lineOffset, ScriptRenderer::RawHTML::allow).headings;
}

// Puts each heading on a line of its own with its level, text, id and line number, so that a
// failed comparison prints two readable lists.
std::string described(const std::vector<RenderedHeading>& headings)
{
    std::string text;
    for (const auto& heading : headings)
        text += std::to_string(heading.level) + " [" + heading.text + "] #" + heading.id + " @" + std::to_string(heading.line) + "\n";
    return text;
}

// The outline made from the lines is the renderer's, for each form a heading takes and each place
// where a heading-like line is none.
TEST(SourceOutline, FindsTheHeadingsTheRendererFinds)
{
    const char* const documents[] = {
        "# One\n\ntext\n\n## Two ##\n### Three #\n#### Four\\#\n##### Five\n###### Six\n####### Seven\n#Not\n",
        "  # Indented a little\n\n    # Code, not a heading\n",
        "Title\n=====\n\nSub\ntitle\n---\n\ntext\n\n---\n\n***\nafter a rule\n",
        "para\n- - -\n\nFoo\n-\n\n= not\n",
        "```\n# in code\n```\n~~~~ js\n# in code\n~~~\n# still code\n~~~~\n# Out\n",
        "````\n```\n# code\n````\n\n``` a`b\n# Not code\n",
        "> # In a quote\n> text\n\n- # In a list\n- item\n  # Under the item\n\n1. one\n\n   ## In item\n",
        "- item\n---\n\n* a\nlazy\n===\n",
        "- ```\n  # code in a list\n  ```\n- after\n\n# Top\n",
        "<div>\n# in html\n</div>\n\n# After html\n<!--\n# comment\n-->\n<pre>\n# pre\n</pre>\n",
        "text\n<span>\n# heading\n\n<span>\n# in html\n",
        "a | b\n--|--\n# Heading after a table\nc | d\n\nx | y\n---\n",
        "# *Emphasis* and **strong** and _under_ and ~~gone~~\n# `code` and [a link](https://example.org \"t\") and ![alt](p.png)\n",
        "# snake_case_name and 2 * 3 * 4 and *unclosed\n# Entities &amp; &copy; &#65; &#x263A; &bogus;\n",
        "# <b>bold</b> <https://example.org> <me@example.org>\n# \\*escaped\\* \\[x\\]\n",
        "# Same\n# Same\n# Same-1\n# \n# Ünïcödé Straße ΑΒΓ 123\n",
        "---\ntitle: Front\ntags: [a]\n---\n# After front matter\n\ntext\n",
        "Setext with `code`\nand *emphasis*\n---\n",
        "\ttab\n#\ttab heading\n",
        "para\n    # lazy, not code\n\n    # code\n",
        "1) first\n2) second\n\nText\n2. not a list here\n---\n",
    };
    // One renderer takes all the documents in turn, so a result that depended on an earlier
    // document would show up as a difference here.
    ScriptRenderer renderer;
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        EXPECT_EQ(described(sourceOutline(document)), described(pageOutline(renderer, document)));
    }
}

TEST(SourceOutline, ReadsALongDocumentAsTheRendererDoes)
{
    std::string document = "---\ntitle: Long\n---\n# Long\n\n";
    for (int section = 1; section <= 400; ++section) {
        document += "## Section " + std::to_string(section) + "\n\n";
        for (int paragraph = 0; paragraph < 5; ++paragraph)
            document += "Some *emphasis*, a [link](https://example.org) and `code` in a paragraph.\n\n";
        // Every seventh section adds a fenced line that looks like a heading, 57 in all, and none
        // of them may enter the outline.
        if (section % 7 == 0)
            document += "```\n# not a heading\n```\n\n";
        // Every eleventh section adds an underlined heading, 36 in all. With the opening title and
        // the 400 sections that makes 437.
        if (section % 11 == 0)
            document += "Part " + std::to_string(section) + "\n---\n\n";
    }
    ScriptRenderer renderer;
    const auto expected = pageOutline(renderer, document);
    // Two empty outlines would also be equal, so the size is checked first, and the test stops
    // here if the reference itself found too little.
    ASSERT_GT(expected.size(), 400u);
    EXPECT_EQ(sourceOutline(document), expected);
}

TEST(SourceOutline, AnEmptyOrHeadinglessTextHasNone)
{
    // Among these are a lone rule with no text above it to underline, and a fence that is not
    // closed, so its code runs to the end of the text.
    for (const char* text : { "", "\n\n", "text\n", "---\n", "```\n# code\n" })
        EXPECT_TRUE(sourceOutline(text).empty()) << text;
}

}
}
