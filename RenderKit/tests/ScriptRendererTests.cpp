/*
 * Runs ScriptRenderer through its three calls, render, tokens and links, and compares the HTML,
 * headings, diagram counts, token JSON and link targets that come back. Tests of real output use a
 * default-constructed renderer, while tests of failures and of passing values to and from the
 * script load a small OstrelRender object from a FakeWebRoot, so that the script returns exactly
 * what the test needs. The tests of parsing in pieces compare a split run with a run over the
 * whole text, and both draw on the same list of boundary texts. Each test builds its own renderer,
 * so the tests need no order among themselves.
 */
#include <RenderKit/RenderResources.h>
#include <RenderKit/ScriptRenderer.h>

#include "RenderTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glib.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using ::testing::ElementsAre;
using TemporaryFolder = ostrel::testing::TemporaryFolder;
using Code = ScriptRenderer::Failure::Code;
using namespace std::string_literals;

using ostrel::testing::FakeWebRoot;
using ostrel::testing::failureOf;


TEST(ScriptRenderer, RendersHeadingsWithAnchorsAndOffsetLines)
{
    ScriptRenderer renderer;
    auto output = renderer.render("# Hello, World!\n\ntext\n\n## Hello, World!\n\n## \n", 5, ScriptRenderer::RawHTML::escape);
    // The repeated text gets a suffix even though its level differs, and a heading without text
    // falls back to "section".
    EXPECT_THAT(output.headings, ElementsAre(RenderedHeading { 1, "Hello, World!", "hello-world", 5 },
                                     RenderedHeading { 2, "Hello, World!", "hello-world-1", 9 },
                                     RenderedHeading { 2, "", "section", 11 }));
    // The data-line attribute must carry the same offset line as the heading list.
    EXPECT_NE(output.html.find("<h1 data-line=\"5\" id=\"hello-world\">Hello, World!</h1>"), std::string::npos)
        << output.html;
    EXPECT_EQ(output.mermaidCount, 0);
}

// One renderer serves the three cases, and each begins again at plain "a", so the numbering must
// not carry over from one render call to the next.
TEST(ScriptRenderer, EqualHeadingsTakeTheNextFreeSuffix)
{
    // In the second case "a-1" is already taken by the heading "A-1", so the next "A" moves on to
    // "a-2" and the last to "a-3". In the third, a "B" in between does not restart the count for
    // "A", which goes on from "a-3" to "a-4".
    struct Case {
        const char* markdown;
        std::vector<std::string> ids;
    } cases[] = {
        { "# A\n# A\n# A\n", { "a", "a-1", "a-2" } },
        // A heading that spells a suffix keeps it; the equal headings pass over it.
        { "# A\n# A-1\n# A\n# A\n", { "a", "a-1", "a-2", "a-3" } },
        { "# A\n# A\n# A-2\n# A\n# B\n# A\n", { "a", "a-1", "a-2", "a-3", "b", "a-4" } },
    };
    ScriptRenderer renderer;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.markdown);
        std::vector<std::string> ids;
        for (const auto& heading : renderer.render(entry.markdown, 0, ScriptRenderer::RawHTML::escape).headings)
            ids.push_back(heading.id);
        EXPECT_EQ(ids, entry.ids);
    }
}

TEST(ScriptRenderer, HeadingAnchorsFollowTheSlugRule)
{
    // The text is lowercased, punctuation is dropped and each space becomes one hyphen. "C# &
    // .NET" loses "#", "&" and ".", and its two spaces then stand side by side as "c--net".
    // Letters outside ASCII, underscores and hyphens stay. "!!!" leaves nothing, so the fallback
    // "section" applies.
    struct Case {
        const char* markdown;
        const char* id;
    } cases[] = {
        { "# A  B", "a--b" }, // runs of hyphens are kept
        { "# Hello, World!", "hello-world" },
        { "# C# & .NET", "c--net" },
        { "# Ünïcode Straße", "ünïcode-straße" },
        { "# snake_case-and-dash", "snake_case-and-dash" },
        { "# `code` span", "code-span" },
        { "# 日本語 テキスト", "日本語-テキスト" },
        { "# !!!", "section" },
    };
    ScriptRenderer renderer;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.markdown);
        auto output = renderer.render(entry.markdown, 0, ScriptRenderer::RawHTML::escape);
        // This must be an ASSERT, since indexing an empty list on the next line would be undefined
        // behaviour.
        ASSERT_EQ(output.headings.size(), 1u);
        EXPECT_EQ(output.headings[0].id, entry.id);
    }
}

TEST(ScriptRenderer, RawHtmlIsEscapedOrKept)
{
    ScriptRenderer renderer;
    // The input holds raw HTML both as a block of its own and inline in a paragraph, because
    // Markdown parses the two by different rules.
    auto escaped = renderer.render("<script>alert(1)</script>\n\n<b onclick=\"x()\">b</b>", 0, ScriptRenderer::RawHTML::escape);
    // The tag is left open in the search string so that a script tag with attributes would be
    // found as well.
    EXPECT_EQ(escaped.html.find("<script"), std::string::npos) << escaped.html;
    EXPECT_EQ(escaped.html.find("<b "), std::string::npos) << escaped.html;
    EXPECT_NE(escaped.html.find("&lt;script&gt;"), std::string::npos);

    auto allowed = renderer.render("<div>kept</div>", 0, ScriptRenderer::RawHTML::allow);
    EXPECT_NE(allowed.html.find("<div>kept</div>"), std::string::npos) << allowed.html;
}

TEST(ScriptRenderer, DangerousLinkTargetsAreNotLinked)
{
    ScriptRenderer renderer;
    // The input itself does not contain the word "href", so a hit in the output could only come
    // from a link that was really made.
    auto output = renderer.render("[a](javascript:alert(1)) [b](vbscript:x) [c](data:text/html,x)", 0,
        ScriptRenderer::RawHTML::escape);
    EXPECT_EQ(output.html.find("href"), std::string::npos) << output.html;
}

TEST(ScriptRenderer, CountsDiagramsAndHighlightsCode)
{
    ScriptRenderer renderer;
    // The second fence has a space before its info string, a capital letter and an extra word, and
    // still counts as a diagram. The js fence does not count, which makes two.
    auto output = renderer.render("```mermaid\ngraph TD\n```\n\n``` Mermaid extra\nA\n```\n\n```js\nlet a = 1;\n```\n", 0,
        ScriptRenderer::RawHTML::escape);
    EXPECT_EQ(output.mermaidCount, 2);
    EXPECT_NE(output.html.find("class=\"mermaid-block\""), std::string::npos);
    EXPECT_NE(output.html.find("<span class=\"hljs-keyword\">let</span>"), std::string::npos) << output.html;
}

TEST(ScriptRenderer, TokensLiftAttributesIntoPlainKeys)
{
    ScriptRenderer renderer;
    // The text holds one example of each construct whose token carries attributes: a heading id, a
    // list start, cell alignment, task state, and the targets and titles of an image and a link.
    auto json = nlohmann::json::parse(renderer.tokens(
        "# Title\n\n3. three\n\n| a | b | c |\n|:-|:-:|-:|\n| 1 | 2 | 3 |\n\n"
        "- [x] done *now*\n- [ ] open\n\n![alt *em*](pic.png \"T\") [l](http://x.y \"LT\")\n"));
    ASSERT_TRUE(json.is_array());

    // Returns a copy of the first token of the type, or a null value when there is none. Looking
    // up a key in that null gives null again, so a missing token shows up as a failed comparison.
    auto find = [&](const char* type) {
        for (const auto& token : json)
            if (token["type"] == type)
                return token;
        return nlohmann::json();
    };
    EXPECT_EQ(find("heading_open")["id"], "title");
    EXPECT_EQ(find("heading_open")["tag"], "h1");
    auto ordered = find("ordered_list_open");
    // The library compares numbers across types, so 3.0 would pass the comparison below; this
    // check insists on an integer.
    ASSERT_TRUE(ordered["start"].is_number_integer());
    EXPECT_EQ(ordered["start"], 3);

    std::vector<std::string> alignments;
    // A cell without alignment adds an empty string instead of being skipped, so it would show up
    // in the list. The expected six values are the header row followed by the body row.
    for (const auto& token : json)
        if (token["type"] == "th_open" || token["type"] == "td_open")
            alignments.push_back(token.value("align", ""));
    EXPECT_THAT(alignments, ElementsAre("left", "center", "right", "left", "center", "right"));

    std::vector<nlohmann::json> inlines;
    // Adding 2 to the index, rather than taking 2 from the size, avoids unsigned wrap-around on a
    // short list. An item's inline token comes straight after its list_item_open and
    // paragraph_open.
    for (size_t index = 0; index + 2 < json.size(); ++index)
        if (json[index]["type"] == "list_item_open" && json[index + 1]["type"] == "paragraph_open")
            inlines.push_back(json[index + 2]);
    ASSERT_EQ(inlines.size(), 3u);
    EXPECT_EQ(inlines[0]["children"][0]["type"], "text"); // the ordered item is no task
    // Drops the item of the ordered list, which leaves the two bullet items at indexes 0 and 1.
    inlines.erase(inlines.begin());
    ASSERT_EQ(inlines.size(), 2u);
    // The checkbox becomes a child of its own, and the text after it starts without the "[x] "
    // marker. "done " keeps its trailing space because the emphasis follows as a separate child.
    EXPECT_EQ(inlines[0]["children"][0]["type"], "ostrel_task");
    EXPECT_EQ(inlines[0]["children"][0]["checked"], true);
    EXPECT_EQ(inlines[0]["children"][1]["content"], "done ");
    EXPECT_EQ(inlines[1]["children"][0]["checked"], false);
    EXPECT_EQ(inlines[1]["children"][1]["content"], "open");
    for (const auto& token : json)
        if (token["type"] == "inline") {
            EXPECT_FALSE(token.contains("content")) << "the children already hold the text: " << token.dump();
        }

    nlohmann::json image, link;
    // Images and links are children of inline tokens, not tokens of the outer list. The default
    // empty array lets tokens without children pass through the loop.
    for (const auto& token : json)
        for (const auto& child : token.value("children", nlohmann::json::array())) {
            if (child["type"] == "image")
                image = child;
            if (child["type"] == "link_open")
                link = child;
        }
    EXPECT_EQ(image["src"], "pic.png");
    EXPECT_EQ(image["title"], "T");
    // The image's content is its alt text with the emphasis marks removed.
    EXPECT_EQ(image["content"], "alt em");
    EXPECT_EQ(link["href"], "http://x.y");
    EXPECT_EQ(link["title"], "LT");
    for (const auto& token : json)
        EXPECT_FALSE(token.contains("attrs"));
}

// Texts where a piece could end inside a block, or where what one piece holds changes another.
const std::vector<std::string>& pieceBoundaryCases()
{
    // Several texts put "# inside" after a blank line within a fence, comment or script block. It
    // looks like a good place to split, but a piece starting there would turn code into a heading.
    // Others repeat headings, so that an anchor depends on earlier pieces. Texts with a NUL need
    // the s suffix, as a plain literal would be cut at the first NUL when converted to a string.
    static const std::vector<std::string> cases = {
        "# A\n\ntext\n\n# A\n\n## A\n\n# A-1\n\n# A\n",
        "```\ncode\n\n# inside\n\n```\n\n# after\n",
        "text\n\n~~~\n\n# inside\n\n# still inside\n",
        "- a\n\n  ```\n\n# heading\n```\n\n# inside\n```\n\n# after\n",
        "> q\n>\n> ```\n\n# heading\n\n> more\n",
        "<!--\n\n# inside\n\n-->\n\n# after\n",
        "<script>\n\n# inside\n</script>\n\n# after\n",
        "<div>\n\n# heading\n\n<pre>\n\n# inside\n",
        "- a\n\n# h\n\n- b\n\n  continued\n\n# h\n\n1. x\n\n2. y\n\n# h\n- [x] done\n",
        "    code\n\n# h\n\n    more\n\n# h\n",
        "| a |\n|---|\n| 1 |\n\n# h\n| b |\n|:-:|\n| 2 |\n",
        "# h\n\ntext\n===\n\n#\n\n#\ttab\n\n####### seven\n\n#no\n\n   # indented\n",
        "a\n  \t\n# h\n \n# h\n",
        // A reference definition applies to the whole text, before and after it; the first of a
        // label wins; one in a quote or list counts, one in a fence does not.
        "[x]\n\n# h\n\n[x]: /url\n\n# h\n\n[x]\n",
        "[a] [b][] [C]\n\n# h\n\n[a]: /first\n\n# h\n\n[A]: /second \"t\"\n\n> [b]: /quoted\n\n# h\n\n- [c]: /listed\n\n"
        "# h\n\n```\n[d]: /fenced\n\n# in\n```\n\n[d] [a]\n",
        "# h\n\n[t]\n\n# h\n\n[t]: /u\n'title\n\n# over'\n\n# h\n\n[t]\n",
        "[\0]\n\n# h\n\n[\0]: /nul\n\n# h\n\n[\xEF\xBF\xBD]\n"s,
        "# A\r\n\r\n```\r\n\r\n# B\r\n```\r\n\r\n# C\r\r# D\r\n",
        "# \xC3\xA9\0\n\n# \xF0\x9F\x98\x80\n\n# \xC3\xA9\n\nhttps://example.com\n"s,
    };
    // The list is static, so the reference stays valid after the return. A caller that wants to
    // add texts has to copy it first.
    return cases;
}

// Parsed in pieces, a text has the tokens of its parse as a whole: a piece of one code unit ends at
// every place a piece may end, so each case tries every boundary it has.
TEST(ScriptRenderer, TokensInPiecesAreTheTokensOfTheWholeText)
{
    ScriptRenderer renderer;
    // Longer than any text here, so the text stays in one piece. The shift is done on size_t
    // because 60 places would overflow a 32-bit int.
    constexpr std::size_t whole = std::size_t(1) << 60;
    for (const std::string& markdown : pieceBoundaryCases()) {
        SCOPED_TRACE(markdown);
        const std::string expected = renderer.tokens(markdown, whole);
        EXPECT_EQ(renderer.tokens(markdown, 1), expected);
        // With a length of 7 a piece can take in more than one short block before it ends, a
        // grouping that a length of 1 does not give.
        EXPECT_EQ(renderer.tokens(markdown, 7), expected);
        EXPECT_EQ(renderer.tokens(markdown), expected);
    }

    // Past the default piece length, with the anchors of equal headings numbered across pieces.
    std::string large;
    // Grows to at least four default pieces. The text is ASCII, so its size in bytes equals its
    // length in code units. Each section repeats the heading "Part" and has a fence with a blank
    // line in it, where a wrong split would change the tokens.
    for (int section = 0; large.size() < 4 * ScriptRenderer::tokenPieceLength; ++section)
        large += "# Part\n\nSome *text* [link](#part-" + std::to_string(section) + ").\n\n```\n# not a heading\n\n```\n\n- item\n\n";
    EXPECT_EQ(renderer.tokens(large), renderer.tokens(large, whole));

    // Links used pieces before their definitions, which come at the end.
    std::string referenced;
    // The labels run from n0 to n49 and then start over, so the fifty definitions below cover
    // every reference.
    for (int section = 0; referenced.size() < 4 * ScriptRenderer::tokenPieceLength; ++section)
        referenced += "# Part\n\nSee [the notes][n" + std::to_string(section % 50) + "] and [home].\n\n";
    for (int label = 0; label < 50; ++label)
        referenced += "[n" + std::to_string(label) + "]: /notes/" + std::to_string(label) + ".md\n";
    // Labels ignore case, so these two define the same one and the first must win.
    referenced += "[home]: /first\n[Home]: /second\n";
    const std::string resolved = renderer.tokens(referenced);
    EXPECT_EQ(resolved, renderer.tokens(referenced, whole));
    // The two runs would also be equal if both left the references unresolved, so this checks that
    // a target was really filled in.
    EXPECT_NE(resolved.find("/notes/49.md"), std::string::npos);
}

// A document of every kind of block, each kind several times over the default piece length:
// rendered a piece at a time it gives, byte for byte, what one pass over the whole text gives.
std::string variedDocument()
{
    // Some literals are split after a hex escape because the escape takes in every hex digit that
    // follows: without the split, the "c" after \xAF and the "d" after \xB6 would become part of
    // the number.
    const std::string sections[] = {
        "# Notes\n\nSee [the guide][guide], [later], a note[^1] and <span>inline HTML</span> &amp; &copy;.\n\n",
        "## List\n\n- one\n- two\n\n  after a blank line\n- [ ] task\n- [x] done\n  1. nested\n  2. nested\n\n3. from three\n4. four\n\n",
        "## Code\n\n```cpp\nint x = 1;\n\n# not a heading\n```\n\n    indented\n\n    code\n\n```mermaid\ngraph TD; A-->B;\n```\n\n",
        "## Table\n\n| left | centre | right |\n|:-----|:------:|------:|\n| *a* | `b` | [c](https://example.com/c) |\n\n",
        "## HTML\n\n<div class=\"note\">\n\n# inside a div\n\n</div>\n\n<!-- a comment\n\n# in a comment\n\n-->\n\n<pre>\n\n# in pre\n\n</pre>\n\n",
        "## Quote\n\n> quoted *text*\n> over https://example.com/auto\n\nSetext\n======\n\n---\n\n",
        "# Notes\r\n\r\nCarriage returns\r\nand a hard  \nbreak, \xF0\x9F\x98\x80 \xC3\xBC" "n\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9.\r\n\r\n",
    };
    std::string text;
    // Goes round the seven sections until the text holds at least six default piece lengths, so
    // headings such as "Notes" recur far apart and need numbered anchors.
    for (int index = 0; text.size() < 6 * ScriptRenderer::renderPieceLength; ++index)
        text += sections[index % std::size(sections)];
    // Defined after every use, the footnote's label a reference like any other.
    text += "## Definitions\n\n[guide]: https://example.com/guide \"The guide\"\n[later]: /later\n[Later]: /second\n[^1]: /note\n\n";
    // This has to come last: the fence is never closed and takes in everything after it.
    // "Unclosed" is therefore the last heading, which the render test relies on.
    text += "## Unclosed\n\n```\nnever closed\n\n# still code\n";
    return text;
}

TEST(ScriptRenderer, RenderInPiecesIsTheRenderOfTheWholeText)
{
    ScriptRenderer renderer;
    std::vector<std::string> texts = pieceBoundaryCases();
    // Added at the end because the checks after the loop fetch it with back().
    texts.push_back(variedDocument());
    for (const std::string& markdown : texts) {
        // The varied document is long, so only the first 200 bytes go into the failure message.
        SCOPED_TRACE(markdown.substr(0, 200));
        for (auto raw : { ScriptRenderer::RawHTML::escape, ScriptRenderer::RawHTML::allow }) {
            // A piece length of 0 renders the text in one pass and serves as the reference. The
            // offset of 3 makes sure that pieces after the first still report lines counted from
            // the start of the whole text.
            const RenderOutput whole = renderer.render(markdown, 3, raw, 0);
            EXPECT_EQ(renderer.render(markdown, 3, raw, 1), whole);
            EXPECT_EQ(renderer.render(markdown, 3, raw, 64), whole);
            EXPECT_EQ(renderer.render(markdown, 3, raw), whole);
        }
    }
    // The loop only proves that the runs agree with each other; these checks prove that the shared
    // result has the resolved reference, the raw HTML, the table alignment and the diagrams.
    auto whole = renderer.render(texts.back(), 0, ScriptRenderer::RawHTML::allow, 0);
    EXPECT_NE(whole.html.find("href=\"https://example.com/guide\" title=\"The guide\""), std::string::npos);
    EXPECT_NE(whole.html.find("<div class=\"note\">"), std::string::npos);
    EXPECT_NE(whole.html.find("<td style=\"text-align:right\">"), std::string::npos);
    EXPECT_GT(whole.mermaidCount, 1);
    EXPECT_EQ(whole.headings.back().id, "unclosed");
}

TEST(ScriptRenderer, LinksListLinksAndAutolinksButNotImages)
{
    ScriptRenderer renderer;
    auto targets = renderer.links("[a](one.md) ![i](pic.png) <https://two.example> [r][ref] https://three.example.com/x\n\n"
                                  "[ref]: four.md\n");
    // Targets come in reading order. The reference link gives the target of its definition,
    // "four.md", and the definition adds no entry of its own.
    EXPECT_THAT(targets, ElementsAre("one.md", "https://two.example", "four.md", "https://three.example.com/x"));
}

TEST(ScriptRenderer, TextSurvivesTheEngineBoundary)
{
    ScriptRenderer renderer;
    // The explicit length keeps the NUL and the "b" after it in the string.
    std::string withNul("a\0b", 3);
    auto output = renderer.render(withNul, 0, ScriptRenderer::RawHTML::escape);
    // CommonMark replaces NUL with U+FFFD; the text after it must not be cut off.
    EXPECT_NE(output.html.find("a\xEF\xBF\xBD" "b"), std::string::npos) << output.html;

    auto emoji = renderer.render("# 😀 𝔘nicode\n", 0, ScriptRenderer::RawHTML::escape);
    ASSERT_EQ(emoji.headings.size(), 1u);
    EXPECT_EQ(emoji.headings[0].text, "😀 𝔘nicode");
    // The emoji is dropped and the space after it becomes the leading hyphen. The letter 𝔘 lies
    // outside the 16-bit range, so it survives only if its surrogate pair is treated as one
    // character.
    EXPECT_EQ(emoji.headings[0].id, "-𝔘nicode");

    // The bytes FF and FE never occur in UTF-8. The test does not fix what replaces them, only
    // that the text after them is kept.
    auto invalid = renderer.render("ok \xFF\xFE end", 0, ScriptRenderer::RawHTML::escape);
    EXPECT_NE(invalid.html.find("end"), std::string::npos) << invalid.html;
}

TEST(ScriptRenderer, HandsTheHTMLOutInWholeCharacters)
{
    // The fake gives the markdown back as the HTML, so the text decides where pieces could part.
    FakeWebRoot root(R"JS(var OstrelRender = { render: function (m) {
        return { html: m, headings: [{ level: 2, text: "t", id: "t", line: 3 }], mermaidCount: 1 }; } };)JS");
    ScriptRenderer renderer(root.path());
    std::string pairs;
    // Each emoji is 4 bytes in UTF-8, so the string has 1,200,000 bytes and passes the 1,048,576
    // limit tested below. In UTF-16 each is a surrogate pair, which must not be parted between two
    // pieces.
    for (int index = 0; index < 300000; ++index)
        pairs += "\xF0\x9F\x98\x80";
    struct Case {
        const char* name;
        std::string html;
    } cases[] = {
        { "empty", "" },
        { "short", "<p>caf\xC3\xA9</p>" },
        // Surrogate pairs at every even and, shifted by one unit, at every odd position.
        { "pairs", pairs },
        { "pairs shifted", "a" + pairs },
        { "mixed widths", std::string(300000, 'x') + "\xC3\xBC\xE6\x97\xA5" + pairs + "\xE6\x97\xA5" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::string joined;
        size_t pieces = 0;
        auto output = renderer.render(entry.html, 0, ScriptRenderer::RawHTML::escape, [&](std::string_view piece) {
            // A piece is a view and need not end in NUL, so its length is passed. Validation fails
            // if a character is cut at either end.
            EXPECT_TRUE(g_utf8_validate_len(piece.data(), piece.size(), nullptr));
            joined.append(piece);
            ++pieces;
        });
        EXPECT_EQ(joined, entry.html);
        // With a callback the HTML goes only to the callback; headings and the diagram count still
        // come back in the result.
        EXPECT_TRUE(output.html.empty());
        EXPECT_THAT(output.headings, ElementsAre(RenderedHeading { 2, "t", "t", 3 }));
        EXPECT_EQ(output.mermaidCount, 1);
        // A megabyte of HTML is never handed out whole.
        if (entry.html.size() > (1u << 20)) {
            EXPECT_GT(pieces, 1u);
        }
        // Without a callback the same HTML must come back whole in the result.
        EXPECT_EQ(renderer.render(entry.html, 0, ScriptRenderer::RawHTML::escape).html, entry.html);
    }
}

TEST(ScriptRenderer, FailedRenderWritesNoPiece)
{
    // For "late" the HTML is fine but reading the headings throws, so the renderer must read the
    // whole result before it hands out the first piece. "number" fails on the type of the HTML,
    // and any other text fails inside render itself.
    FakeWebRoot root(R"JS(var OstrelRender = { render: function (m) {
        if (m === "late") return { html: "<p>x</p>", get headings() { throw new Error("late"); } };
        if (m === "number") return { html: 5 };
        throw new Error("early"); } };)JS");
    ScriptRenderer renderer(root.path());
    for (const char* markdown : { "late", "number", "early" }) {
        SCOPED_TRACE(markdown);
        bool written = false;
        EXPECT_THROW(renderer.render(markdown, 0, ScriptRenderer::RawHTML::escape, [&](std::string_view) { written = true; }),
            ScriptRenderer::Failure);
        EXPECT_FALSE(written);
    }
}

TEST(ScriptRenderer, MissingWebRootAndScripts)
{
    TemporaryFolder empty;
    // The braces matter: with parentheses the line would declare a function instead of building a
    // renderer from an empty optional.
    EXPECT_EQ(failureOf([] { ScriptRenderer renderer { std::optional<std::string>() }; }),
        ScriptRenderer::Failure(Code::missingResource, "Web"));
    EXPECT_EQ(failureOf([&] { ScriptRenderer renderer((empty / "nothing").string()); }),
        ScriptRenderer::Failure(Code::missingResource, "Web"));
    // The folder exists here, so the failure names the missing script by its path within the
    // folder instead of "Web".
    EXPECT_EQ(failureOf([&] { ScriptRenderer renderer(empty.path().string()); }),
        ScriptRenderer::Failure(Code::missingResource, "vendor/markdown-it.min.js"));

    FakeWebRoot root("var OstrelRender = {};");
    // Takes one script out of an otherwise complete folder, to show that the failure names that
    // very file.
    std::filesystem::remove(root.folder() / "vendor/highlight.min.js");
    EXPECT_EQ(failureOf([&] { ScriptRenderer renderer(root.path()); }),
        ScriptRenderer::Failure(Code::missingResource, "vendor/highlight.min.js"));
}

TEST(ScriptRenderer, ScriptThatRaisesWhileLoading)
{
    FakeWebRoot root("throw new TypeError('broken renderer');");
    // An error raised while loading comes out of the constructor, with the script's file name put
    // before the JavaScript message.
    EXPECT_EQ(failureOf([&] { ScriptRenderer renderer(root.path()); }),
        ScriptRenderer::Failure(Code::script, "ostrel-render.js: TypeError: broken renderer"));

    // The file exists but is not valid UTF-8, and is reported as a missing resource, not as a
    // script error.
    FakeWebRoot invalid("var x = \xFF;");
    EXPECT_EQ(failureOf([&] { ScriptRenderer renderer(invalid.path()); }),
        ScriptRenderer::Failure(Code::missingResource, "ostrel-render.js"));
}

TEST(ScriptRenderer, MissingRendererObject)
{
    FakeWebRoot root("var Other = 1;");
    // Construction succeeds although the script defines no OstrelRender. The object is looked for
    // when a method is called, so each of the three calls reports the failure.
    ScriptRenderer renderer(root.path());
    auto missing = ScriptRenderer::Failure(Code::script, "OstrelRender is missing");
    EXPECT_EQ(failureOf([&] { renderer.render("x", 0, ScriptRenderer::RawHTML::escape); }), missing);
    EXPECT_EQ(failureOf([&] { renderer.tokens("x"); }), missing);
    EXPECT_EQ(failureOf([&] { renderer.links("x"); }), missing);

    // A render member that is not a function gives the same failure as a missing object.
    FakeWebRoot partial("var OstrelRender = { render: 1 };");
    ScriptRenderer partialRenderer(partial.path());
    EXPECT_EQ(failureOf([&] { partialRenderer.render("x", 0, ScriptRenderer::RawHTML::escape); }), missing);
}

TEST(ScriptRenderer, MalformedResultsGiveTheirFailureTexts)
{
    // The markdown passed in serves as the name of the case and picks what the fake returns.
    // tokenPieces returns an object whose next() gives one JSON array after another as text, and
    // null at the end.
    FakeWebRoot root(R"JS(
        var OstrelRender = {
          render: function (m, o) {
            if (m === "nohtml") return { html: 5 };
            if (m === "null") return null;
            if (m === "bare") return { html: "<p>x</p>" };
            if (m === "mixed") return { html: "", headings: [{ level: 1, text: "a", id: "a", line: 1 }, 7] };
            if (m === "typed") return { html: "", headings: [{ level: "2", text: 3, line: 4.7 }], mermaidCount: 2.9 };
            if (m === "echo") return { html: JSON.stringify(o) };
            throw new Error("render broke");
          },
          tokenPieces: function (m) {
            var runs = m === "ok" ? ["[]"] : m === "two" ? ["[1]", "[]", "[2,3]"] : m === "open" ? ["[1"] : [42];
            return { next: function () { return runs.length ? runs.shift() : null; } };
          },
          links: function (m) { return m === "ok" ? ["a", 1, "", "b"] : "nope"; },
        };)JS");
    ScriptRenderer renderer(root.path());
    using R = ScriptRenderer::RawHTML;

    EXPECT_EQ(failureOf([&] { renderer.render("nohtml", 0, R::escape); }),
        ScriptRenderer::Failure(Code::script, "render returned no HTML"));
    EXPECT_EQ(failureOf([&] { renderer.render("null", 0, R::escape); }),
        ScriptRenderer::Failure(Code::script, "render returned no HTML"));
    // "throw" matches no case, so render reaches its final throw. Unlike an error while loading,
    // this message has no file name before it.
    EXPECT_EQ(failureOf([&] { renderer.render("throw", 0, R::escape); }),
        ScriptRenderer::Failure(Code::script, "Error: render broke"));

    // A failed call leaves no trace on the next one.
    auto bare = renderer.render("bare", 0, R::escape);
    // Headings and a diagram count that the script leaves out become an empty list and 0 instead
    // of a failure.
    EXPECT_EQ(bare, (RenderOutput { "<p>x</p>", 0, {} }));
    EXPECT_FALSE(renderer.lastException().has_value());

    // One entry that is not an object empties the whole list; the valid heading before it is not
    // kept.
    EXPECT_TRUE(renderer.render("mixed", 0, R::escape).headings.empty());
    auto typed = renderer.render("typed", 0, R::escape);
    EXPECT_THAT(typed.headings, ElementsAre(RenderedHeading { 0, "", "", 4 }));
    EXPECT_EQ(typed.mermaidCount, 2);

    // The fake sends its options back as JSON, which fixes their names, their order and the
    // default piece length of 8192. The next check shows that a negative offset and a piece length
    // of 0 reach the script unchanged.
    EXPECT_EQ(renderer.render("echo", 7, R::escape).html, R"({"lineOffset":7,"rawHtml":"escape","pieceLength":8192})");
    EXPECT_EQ(renderer.render("echo", -2, R::allow, 0).html, R"({"lineOffset":-2,"rawHtml":"allow","pieceLength":0})");

    EXPECT_EQ(renderer.tokens("ok"), "[]");
    // The arrays are joined into one, and the empty array in the middle must not leave a stray
    // comma.
    EXPECT_EQ(renderer.tokens("two"), "[1,2,3]");
    EXPECT_EQ(failureOf([&] { renderer.tokens("bad"); }), ScriptRenderer::Failure(Code::script, "tokens returned no JSON"));
    // This piece is a string but lacks its closing bracket, and is refused just like the number
    // returned for "bad".
    EXPECT_EQ(failureOf([&] { renderer.tokens("open"); }), ScriptRenderer::Failure(Code::script, "tokens returned no JSON"));
    // The number is skipped, while the empty string is a valid entry and stays.
    EXPECT_THAT(renderer.links("ok"), ElementsAre("a", "", "b"));
    EXPECT_EQ(failureOf([&] { renderer.links("bad"); }), ScriptRenderer::Failure(Code::script, "links returned no list"));
}

TEST(ScriptRenderer, MarkdownNeverBecomesScriptSource)
{
    ScriptRenderer renderer;
    // Quotes, backslashes and line separators that would break a pasted script literal.
    std::string tricky = "\"); throw 1; (\" \\ ' ` \xE2\x80\xA8 \xE2\x80\xA9 ${x}";
    auto output = renderer.render(tricky, 0, ScriptRenderer::RawHTML::escape);
    // The searched part has no quotes or other characters that HTML escaping would change.
    EXPECT_NE(output.html.find("throw 1;"), std::string::npos);
}

// These strings are the ones the script receives as its rawHtml option. Reading them back is
// case-sensitive, so "Allow" gives no value.
TEST(RawHTML, RawValues)
{
    EXPECT_EQ(rawValue(ScriptRenderer::RawHTML::allow), "allow");
    EXPECT_EQ(rawValue(ScriptRenderer::RawHTML::escape), "escape");
    EXPECT_EQ(rawHTMLFromRawValue("escape"), ScriptRenderer::RawHTML::escape);
    EXPECT_EQ(rawHTMLFromRawValue("Allow"), std::nullopt);
}

}
}
