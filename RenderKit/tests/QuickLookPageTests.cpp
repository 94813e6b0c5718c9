/*
 * Checks the complete preview page built around rendered Markdown: its fixed head and content
 * policy, the escaped title, the front matter table and the stylesheet. Tests of the frame use a
 * fake web root whose script echoes the options it was called with, so the page's own work shows
 * without real rendering. Others use the default renderer, where the escaping of raw HTML matters.
 * Writing in pieces must give the same text as building the page whole, and a failed render must
 * reach the caller before any piece does.
 */
#include <RenderKit/QuickLookPage.h>

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using ostrel::testing::FakeWebRoot;

namespace {

// Echoes what the page asked for, so the call can be checked without markdown-it in the way.
constexpr const char* echoScript = R"JS(
var OstrelRender = {
  render: function (m, o) {
    return { html: "<p data-offset=\"" + o.lineOffset + "\" data-raw=\"" + o.rawHtml + "\">" + m + "</p>" };
  },
  tokens: function () { return "[]"; },
  links: function () { return []; },
};)JS";

// What stands between the opening main tag and the first closing one, or an empty string when the
// page lacks either.
std::string mainOf(const std::string& page)
{
    auto start = page.find("<main class=\"reading-column\">");
    auto end = page.find("</main>");
    if (start == std::string::npos || end == std::string::npos)
        return {};
    start += std::string_view("<main class=\"reading-column\">").size();
    return page.substr(start, end - start);
}

}

TEST(QuickLookPage, PageFrame)
{
    FakeWebRoot root(echoScript);
    ScriptRenderer renderer(root.path());
    auto page = QuickLookPage::html("body", "t", renderer);
    // Compared letter by letter, so any loosening of the policy fails here: default-src 'none'
    // keeps scripts from running, and only inline styles and data: images are let through.
    std::string expectedStart = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
        "img-src data:; base-uri 'none'; form-action 'none'\">\n<meta name=\"color-scheme\" content=\"light dark\">\n"
        "<title>t</title>\n<style>";
    EXPECT_EQ(page.substr(0, expectedStart.size()), expectedStart);
    // The echoed attributes show the call made: offset 0, as there is no front matter, and raw
    // HTML escaped.
    EXPECT_TRUE(page.ends_with("</style>\n</head>\n<body>\n<main class=\"reading-column\">"
                               "<p data-offset=\"0\" data-raw=\"escape\">body</p></main>\n</body>\n</html>"));
    EXPECT_EQ(page.find("data-theme=\"dark\"\n"), std::string::npos);
}

TEST(QuickLookPage, FrontMatterTableAndLineOffset)
{
    FakeWebRoot root(echoScript);
    ScriptRenderer renderer(root.path());
    // The offset counts the lines taken by the front matter, both fences included: three entries
    // make 5, none make 2. An empty block still shifts the body but gives no table, while an empty
    // list gives an empty ul in its cell.
    struct Case {
        const char* name;
        std::string markdown;
        std::string main;
    } cases[] = {
        { "three entries", "---\na: 1\nb: [x, \"<y>\"]\nc: []\n---\nbody",
            "<table class=\"front-matter\"><tbody><tr><th scope=\"row\">a</th><td>1</td></tr>"
            "<tr><th scope=\"row\">b</th><td><ul><li>x</li><li>&lt;y&gt;</li></ul></td></tr>"
            "<tr><th scope=\"row\">c</th><td><ul></ul></td></tr></tbody></table>"
            "<p data-offset=\"5\" data-raw=\"escape\">body</p>" },
        { "no entries still shift", "---\n---\nbody", "<p data-offset=\"2\" data-raw=\"escape\">body</p>" },
        { "markup in keys and values is text", "---\n\"<script>\": <img src=x onerror=alert(1)>\n---\n",
            "<table class=\"front-matter\"><tbody><tr><th scope=\"row\">&lt;script&gt;</th>"
            "<td>&lt;img src=x onerror=alert(1)&gt;</td></tr></tbody></table>"
            "<p data-offset=\"3\" data-raw=\"escape\"></p>" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(mainOf(QuickLookPage::html(entry.markdown, "t", renderer)), entry.main);
    }
}

TEST(QuickLookPage, TitleEscaping)
{
    FakeWebRoot root(echoScript);
    ScriptRenderer renderer(root.path());
    auto page = QuickLookPage::html("", "&<>\"' &lt;", renderer);
    // An ampersand already in the title is escaped too, so a typed &lt; shows as typed, and the
    // entity made from a bare < is not escaped a second time. The apostrophe stays as it is.
    EXPECT_NE(page.find("<title>&amp;&lt;&gt;&quot;' &amp;lt;</title>"), std::string::npos);
}

TEST(QuickLookPage, RawHtmlShowsAsText)
{
    // The default renderer, since the echo script puts the text into the page unescaped.
    ScriptRenderer renderer;
    auto page = QuickLookPage::html("<script>alert(1)</script>\n\nText <img src=x onerror=alert(2)>\n", "t", renderer);
    auto main = mainOf(page);
    EXPECT_EQ(main.find("<script"), std::string::npos) << main;
    EXPECT_EQ(main.find("<img"), std::string::npos) << main;
    // This also fails when mainOf finds no main element, a case in which the two checks above
    // would pass on an empty string.
    EXPECT_NE(main.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << main;
}

TEST(QuickLookPage, RenderFailureReachesTheCaller)
{
    FakeWebRoot root("var OstrelRender = { render: function () { throw new Error('no'); } };");
    ScriptRenderer renderer(root.path());
    // The code and the message must both match; the message is the JavaScript error as text, its
    // type name included.
    EXPECT_EQ(ostrel::testing::failureOf([&] { QuickLookPage::html("x", "t", renderer); }),
        ScriptRenderer::Failure(ScriptRenderer::Failure::Code::script, "Error: no"));

    // Rendering has to come before the first piece is handed over, or the receiver would be left
    // with the beginning of a page that has no end.
    bool written = false;
    EXPECT_THROW(QuickLookPage::write("x", "t", renderer, [&](std::string_view) { written = true; }),
        ScriptRenderer::Failure);
    EXPECT_FALSE(written);
}

TEST(QuickLookPage, WrittenInPiecesIsThePage)
{
    ScriptRenderer renderer;
    // An empty text, one with front matter and a code block to escape, and one with a character of
    // four UTF-8 bytes.
    for (const char* markdown : { "", "---\ntitle: A & B\n---\n# Head\n\n```js\nx < 1\n```\n", "plain \xF0\x9F\x98\x80\n" }) {
        SCOPED_TRACE(markdown);
        std::string joined;
        QuickLookPage::write(markdown, "t.md", renderer, [&](std::string_view piece) { joined.append(piece); });
        EXPECT_EQ(joined, QuickLookPage::html(markdown, "t.md", renderer));
        // The comparison alone would also hold if both ways gave nothing.
        EXPECT_TRUE(joined.starts_with("<!DOCTYPE html>"));
    }
}

TEST(QuickLookPage, Stylesheet)
{
    ostrel::testing::TemporaryFolder folder;
    // Follows the two files in every composed sheet. The insides of their dark blocks are then
    // copied into the open :root rule, so the system's dark setting applies them without a
    // data-theme attribute.
    const std::string tail = "\n.mermaid-block { text-align: left; }\n@media (prefers-color-scheme: dark) {\n:root {\n";
    struct Case {
        const char* name;
        const char* reader;
        const char* highlight;
        // In the first case the reader's " --a: 1; " and the highlight's "--b:2;" are joined by a
        // newline, and the original blocks stay where they were. The selector is found with or
        // without a space before its brace. A block that is never closed adds nothing to the dark
        // rule.
        std::string expected;
    } cases[] = {
        { "both", "r{}\n:root[data-theme=\"dark\"] { --a: 1; }", "h\n:root[data-theme=\"dark\"]{--b:2;}",
            "r{}\n:root[data-theme=\"dark\"] { --a: 1; }\nh\n:root[data-theme=\"dark\"]{--b:2;}" + tail
                + " --a: 1; \n--b:2;\n}\n}\n" },
        { "highlight missing", "r\n:root[data-theme=\"dark\"] {x}", nullptr,
            "r\n:root[data-theme=\"dark\"] {x}" + tail + "x\n}\n}\n" },
        { "no dark blocks", "r", "h", "r\nh" + tail + "\n}\n}\n" },
        { "unclosed dark block", ":root[data-theme=\"dark\"] { x", "h", ":root[data-theme=\"dark\"] { x\nh" + tail + "\n}\n}\n" },
        { "neither file", nullptr, nullptr, tail + "\n}\n}\n" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A folder for each case keeps the files of one from being found by the next; it is made
        // here because the last case writes no file.
        auto web = folder / entry.name;
        std::filesystem::create_directories(web);
        if (entry.reader)
            folder.write(std::string(entry.name) + "/reader.css", entry.reader);
        if (entry.highlight)
            folder.write(std::string(entry.name) + "/highlight.css", entry.highlight);
        EXPECT_EQ(QuickLookPage::composeStylesheet(web), entry.expected);
    }
    // No web folder at all gives an empty sheet, unlike a folder without the two files, which
    // still gives the tail.
    EXPECT_EQ(QuickLookPage::composeStylesheet(std::nullopt), "");

    // The real style sheets both carry a dark block.
    const auto& shared = QuickLookPage::stylesheet();
    EXPECT_NE(shared.find("@media (prefers-color-scheme: dark) {\n:root {\n"), std::string::npos);
    EXPECT_NE(shared.find("--hl-keyword: #ff7b72;"), std::string::npos);
    // The same object both times: the sheet is shared, not composed anew for each call.
    EXPECT_EQ(&shared, &QuickLookPage::stylesheet());
}
