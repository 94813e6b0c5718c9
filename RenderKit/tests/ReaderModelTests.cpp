/*
 * Checks the plain values the reader is described with: its appearance and fonts, the document
 * shown, the events it reports, and anchors and headings. Appearances, anchors and headings also
 * have a JSON form for the page, so key names, CSS font stacks and number types are compared
 * exactly. The remaining tests are about equality, where a difference in one field or payload has
 * to count. Nothing here needs a page or a main loop.
 */
#include <RenderKit/ReaderAppearance.h>
#include <RenderKit/ReaderDocument.h>
#include <RenderKit/ReaderEvent.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using Theme = ReaderAppearance::Theme;

TEST(ReaderAppearance, StandardAppearance)
{
    auto standard = ReaderAppearance::standard();
    EXPECT_EQ(standard.theme, Theme::system);
    EXPECT_EQ(standard.fontSize, 16);
    EXPECT_TRUE(standard.expandWideTables);
    EXPECT_TRUE(standard.enhanceDiagrams);
    EXPECT_FALSE(standard.freezeTableHeaders);
    EXPECT_FALSE(standard.palette.has_value());
    EXPECT_EQ(standard.bodyFont, BodyFont::system);
    EXPECT_EQ(standard.codeFont, CodeFont::sfMono);
}

TEST(ReaderAppearance, ScriptValues)
{
    // A theme of light or dark wins over the resolved theme passed in, and system takes the
    // resolved one. When the resolved theme is itself system there is nothing left to follow, and
    // the value falls to "light".
    struct Case {
        Theme theme;
        Theme resolved;
        const char* expected;
    } cases[] = {
        { Theme::system, Theme::dark, "dark" },
        { Theme::system, Theme::light, "light" },
        { Theme::system, Theme::system, "light" },
        { Theme::light, Theme::dark, "light" },
        { Theme::dark, Theme::light, "dark" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.expected);
        ReaderAppearance appearance;
        appearance.theme = entry.theme;
        EXPECT_EQ(appearance.scriptValues(entry.resolved)["theme"], entry.expected);
    }

    ReaderAppearance appearance;
    // The size goes through as given: 100 comes out as 100.0, with no clamping in this conversion.
    appearance.fontSize = 100;
    appearance.bodyFont = BodyFont::georgia;
    appearance.codeFont = CodeFont::courier;
    auto values = appearance.scriptValues(Theme::light);
    // The count catches a key added to or dropped from the page's values even when no line below
    // names it.
    EXPECT_EQ(values.size(), 8u);
    // This has to come before the null check: operator[] on a non-const json object inserts a
    // missing key as null, so the next line alone would pass without the key.
    ASSERT_TRUE(values.contains("palette"));
    EXPECT_TRUE(values["palette"].is_null());
    EXPECT_EQ(values["fontSize"], 100.0);
    EXPECT_EQ(values["bodyFont"], "Georgia, serif");
    EXPECT_EQ(values["codeFont"], "\"Courier New\", Courier, monospace");
    EXPECT_EQ(values["expandWideTables"], true);
    EXPECT_EQ(values["freezeTableHeaders"], false);

    // The first triple is the light set and the second the dark one; in each, the second colour is
    // read back as "raised" and the third as "link".
    appearance.palette = ReaderPalette { { "#ffffff", "#eeeeee", "#0000ff" }, { "#000000", "#111111", "#8888ff" } };
    auto palette = appearance.scriptValues(Theme::light)["palette"];
    EXPECT_EQ(palette["light"]["raised"], "#eeeeee");
    EXPECT_EQ(palette["dark"]["link"], "#8888ff");

    auto other = appearance;
    other.palette->dark.link = "#8888fe";
    EXPECT_NE(appearance, other);
}

TEST(ReaderAppearance, FontTables)
{
    // Raw values are matched by exact case, so "Georgia" gives nullopt while "georgia" gives the
    // font.
    EXPECT_EQ(bodyFontFromRawValue("Georgia"), std::nullopt);
    EXPECT_EQ(bodyFontFromRawValue("georgia"), BodyFont::georgia);
    EXPECT_EQ(cssStack(BodyFont::newYork), "ui-serif, \"New York\", Georgia, serif");
    EXPECT_EQ(cssStack(BodyFont::system), "-apple-system, system-ui, sans-serif");
    EXPECT_EQ(title(BodyFont::iowan), "Iowan Old Style");
    EXPECT_EQ(codeFontFromRawValue("sfMono"), CodeFont::sfMono);
    EXPECT_EQ(codeFontFromRawValue("SFMono"), std::nullopt);
    EXPECT_EQ(title(CodeFont::courier), "Courier New");

    // Whole lists are compared, so a font added, removed or moved has to be changed here too. The
    // vectors hold views, which means the text behind rawValue has to outlive the loop.
    std::vector<std::string_view> bodyRaw, codeRaw;
    for (auto font : BodyFontInfo::allCases)
        bodyRaw.push_back(rawValue(font));
    for (auto font : CodeFontInfo::allCases)
        codeRaw.push_back(rawValue(font));
    EXPECT_EQ(bodyRaw, (std::vector<std::string_view> { "system", "newYork", "charter", "georgia", "iowan", "avenir", "helvetica" }));
    EXPECT_EQ(codeRaw, (std::vector<std::string_view> { "sfMono", "menlo", "courier" }));

    EXPECT_EQ(themeFromRawValue("dark"), Theme::dark);
    EXPECT_EQ(themeFromRawValue("Dark"), std::nullopt);
}

TEST(ReaderDocument, EqualityCoversEveryField)
{
    ReaderDocument a { "# x", "id", std::filesystem::path("/a.md") };
    auto b = a;
    EXPECT_EQ(a, b);
    b.identity = "other";
    EXPECT_NE(a, b);
    // Setting b back to a leaves one field different at a time, so each inequality rests on that
    // field alone.
    b = a;
    b.fileURL = std::filesystem::path("/b.md");
    EXPECT_NE(a, b);
    b = a;
    b.markdown = "# y";
    EXPECT_NE(a, b);
}

// The pane and the reader each keep a copy of the document shown: a long text is held once.
TEST(ReaderDocument, CopiesShareTheTextAndCompareByIt)
{
    // A text of this size is far beyond what std::string keeps inside itself, so a move can hand
    // over the heap buffer. With a few characters the address would change even on a move, and the
    // pointer checks would fail.
    std::string text(1024 * 1024, 'x');
    const char* buffer = text.data();
    ReaderDocument moved { std::move(text), "id", std::nullopt };
    EXPECT_EQ(moved.markdown.data(), buffer) << "a moved-in text is not copied";
    auto copy = moved;
    EXPECT_EQ(copy.markdown.data(), moved.markdown.data());

    ReaderDocument equal { std::string(1024 * 1024, 'x'), "id", std::nullopt };
    EXPECT_EQ(equal, moved) << "texts made apart compare by their characters";
    EXPECT_EQ(ReaderDocument {}.markdown, "");
    EXPECT_TRUE(ReaderDocument {}.markdown.empty());
    EXPECT_EQ(std::string_view(moved.markdown).size(), 1024u * 1024u);
}

TEST(ReaderEvent, PayloadsTakePartInEquality)
{
    EXPECT_EQ(ReaderEvent { ReaderEvent::Rendered { 3 } }, ReaderEvent { ReaderEvent::Rendered { 3 } });
    EXPECT_NE(ReaderEvent { ReaderEvent::Rendered { 3 } }, ReaderEvent { ReaderEvent::Rendered { 4 } });
    EXPECT_NE(ReaderEvent { ReaderEvent::Ready {} }, ReaderEvent { ReaderEvent::Escape {} });
}

TEST(ReaderModel, AnchorAndHeadingPageForms)
{
    // nlohmann's json treats 12 and 12.0 as equal, so the comparison with the parsed object cannot
    // tell an integer line from a floating one; the type is checked by itself.
    auto anchor = ReaderAnchor { 12, 0.25 }.scriptValue();
    EXPECT_TRUE(anchor["line"].is_number_integer());
    EXPECT_EQ(anchor, nlohmann::json::parse(R"({"line":12,"offset":0.25})"));
    auto heading = RenderedHeading { 2, "Intro", "intro", 7 }.scriptValue();
    EXPECT_EQ(heading, nlohmann::json::parse(R"({"level":2,"text":"Intro","id":"intro","line":7})"));
}

}
}
