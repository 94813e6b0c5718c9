/*
 * Checks the two halves of a document thumbnail: ThumbnailText, which turns the head of a file
 * into a title, plain lines and their kinds, and ThumbnailDrawing, which lays these out on a page
 * and draws them with cairo. The text tests compare exact results for markup, limits, encodings
 * and file errors. The drawing tests first check sizes as plain numbers, then draw into an image
 * in memory and look at the pixels. There they measure where ink lies rather than compare whole
 * pictures.
 */
#include <RenderKit/ThumbnailDrawing.h>
#include <RenderKit/ThumbnailText.h>

#include <PlatformKit/FileError.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include <sys/stat.h>

using namespace ostrel;
using Kind = ThumbnailText::Kind;

// The kinds map an index in lines to heading or code; a line without an entry is plain text. An
// index need not name a line: when a fence opens the text and its first code line is blank, that
// line is dropped but its kind stays at -1, just before the first line kept.
TEST(ThumbnailText, Parse)
{
    struct Case {
        const char* name;
        std::string text;
        ThumbnailText expected;
    } cases[] = {
        { "empty", "", {} },
        { "front matter only", "---\ntitle: x\n---\n", {} },
        { "heading then text", "# Title\nText", { "Title", { "Text" }, {} } },
        { "text then heading", "Text\n## Second", { std::nullopt, { "Text", "Second" }, { { 1, Kind::heading } } } },
        { "underlined title", "Title\n=====", { "Title", {}, {} } },
        { "hyphen underline is a rule", "Text\n-----", { std::nullopt, { "Text" }, {} } },
        { "leading fence with blank line", "```\n\ncode\n```", { std::nullopt, { "code" }, { { -1, Kind::code }, { 0, Kind::code } } } },
        { "task with emphasis", "- [x] done *now*", { std::nullopt, { "done now" }, {} } },
        { "ordered with link and code", "1. see [the docs](http://x.y) and `code`",
            { std::nullopt, { "see the docs and code" }, {} } },
        { "hash directly before word", "#Word\nnext", { "Word", { "next" }, {} } },
        { "paragraph gaps", "a\n\n\nb\n\n", { std::nullopt, { "a", "", "b" }, {} } },
        { "CRLF gives gaps", "a\r\nb\r\n", { std::nullopt, { "a", "", "b" }, {} } },
        { "quote and html", "> <b>bold</b> text", { std::nullopt, { "bold text" }, {} } },
        { "code keeps indentation", "~~~\n  x = 1\n```", { std::nullopt, { "  x = 1" }, { { 0, Kind::code } } } },
        { "underline takes a code line and its kind", "Intro\n```\ncode\n```\n===\nmore",
            { "code", { "Intro", "more" }, {} } },
        { "underline after a title does nothing", "## h\nText\n===\nmore", { "h", { "Text", "more" }, {} } },
        { "table separator dropped", "| a | b |\n|---|---|", { std::nullopt, { "| a | b |" }, {} } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The second argument is the greatest number of lines to collect. No case here comes near
        // 24, so the limit plays no part in these results.
        auto parsed = ThumbnailText::parse(entry.text, 24);
        // The parts are compared one by one, so a failure says whether the title, the lines or the
        // kinds differ.
        EXPECT_EQ(parsed.title, entry.expected.title);
        EXPECT_EQ(parsed.lines, entry.expected.lines);
        EXPECT_EQ(parsed.kinds, entry.expected.kinds);
    }
}

// A target ends at the first closing parenthesis, so "[a](b [c](d) e" loses everything from "(b"
// to "d)" and gives "a e". A tag needs something between its brackets: "<>" stays, while "< b >"
// goes and leaves the spaces on both sides of it.
TEST(ThumbnailText, PlainTextDropsMarkupAndKeepsWhatOnlyLooksLikeIt)
{
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        { "1. first", "first" },
        { "12) twelfth", "twelfth" },
        { "1.no space", "1.no space" },
        { "\u0661\u0662. Arabic-Indic digits", "Arabic-Indic digits" },
        { "\uFF11. fullwidth digit", "fullwidth digit" },
        { "a 1. inside", "a 1. inside" },
        { "[label](target) after", "label after" },
        { "![alt](pic.png) picture", "alt picture" },
        { "! [not](an image)", "! not" },
        { "[no target] here", "[no target] here" },
        { "[open](never closed", "[open](never closed" },
        { "[a](b [c](d) e", "a e" },
        { "[[x]](y)", "[[x]](y)" },
        { "[](empty)", "" },
        { "[![CI](ci.svg)](https://ci.example) [![Docs](d.svg)](d) build", "CI Docs build" },
        { "see [one](1) and [two](2)", "see one and two" },
        { "***bold italic*** and ____under____", "bold italic and under" },
        { "~~gone~~ `code`", "gone code" },
        { "<b>bold</b> <> a < b > c", "bold <> a  c" },
        { "<unclosed tag", "<unclosed tag" },
        { "x <a href=\"h\">link</a>", "x link" },
        { "\u3000\u00A0 spaced \u2003", "spaced" },
        { "- [ ] todo *now*", "todo now" },
        { "> quoted <i>it</i>", "quoted it" },
        { "3. [**strong link**](x) <br>", "strong link" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.line);
        EXPECT_EQ(ThumbnailText::plainText(entry.line), entry.expected);
    }
}

TEST(ThumbnailText, LineLimitAndCutCharacters)
{
    std::string hundred;
    for (int index = 0; index < 100; ++index)
        hundred += "line " + std::to_string(index) + "\n";
    EXPECT_EQ(ThumbnailText::parse(hundred, 24).lines.size(), 24u);

    // Text lines and the gaps between them alternate, so the odd places hold "p" and the 24th
    // holds a gap.
    std::string paragraphs;
    for (int index = 0; index < 30; ++index)
        paragraphs += "p\n\n";
    auto gapped = ThumbnailText::parse(paragraphs, 24);
    EXPECT_EQ(gapped.lines.size(), 23u); // 24 collected, the trailing gap removed

    // Each round closes one block and opens the next, giving one code line for two fence lines. If
    // fences used up the limit, only 8 code lines would fit into the first 24.
    std::string fenced = "```\n";
    for (int index = 0; index < 30; ++index)
        fenced += "c\n```\n```\n";
    EXPECT_EQ(ThumbnailText::parse(fenced, 24).lines.size(), 24u); // fence lines do not count

    // The euro sign takes three bytes and the last is cut off below. The two left over must
    // vanish, and so must the space before them, rather than show as a replacement character.
    std::string cut = "word \xE2\x82\xAC";
    auto parsed = ThumbnailText::parse(std::string_view(cut).substr(0, cut.size() - 1), 24);
    EXPECT_EQ(parsed.lines, (std::vector<std::string> { "word" }));

}

TEST(ThumbnailText, DecodesTheHeadAsTheReaderDoes)
{
    struct Case {
        const char* name;
        // The UTF-16 cases hold zero bytes, so they are built with an explicit length. The first
        // has 11 bytes: a mark of 2, four units of 2 and a single byte left from a cut unit.
        std::string bytes;
        const char* expected;
    } cases[] = {
        { "Windows-1252", "Caf\xE9 au lait", "Caf\u00E9 au lait" },
        { "UTF-8 cut inside its last character", "Caf\xC3\xA9 \xE2\x82", "Caf\u00E9" },
        { "UTF-16 with its mark, cut inside a unit", std::string("\xFF\xFE" "C\0a\0f\0\xE9\0!", 11), "Caf\u00E9" },
        { "UTF-16 cut inside a surrogate pair", std::string("\xFE\xFF\0A\xD8\x3D", 6), "A" },
        { "UTF-8 with its mark", "\xEF\xBB\xBFplain", "plain" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(ThumbnailText::parse(entry.bytes, 24).lines, (std::vector<std::string> { entry.expected }));
    }
}

TEST(ThumbnailText, ReadsOnlyTheHeadOfRegularFiles)
{
    ostrel::testing::TemporaryFolder folder;
    // The heading takes the first 6 bytes, and the marker starts exactly at the first byte past
    // the head. Reading too far would add a second line, and reading too little would shorten the
    // line of x, which must have headLength - 6 characters.
    std::string big(1 << 20, 'x');
    big.replace(0, 6, "# Big\n");
    big.replace(ThumbnailText::headLength, 8, "\nmarker\n");
    auto parsed = ThumbnailText::read(folder.write("big.md", big), 24);
    EXPECT_EQ(parsed.title, "Big");
    ASSERT_EQ(parsed.lines.size(), 1u);
    EXPECT_EQ(parsed.lines[0].size(), ThumbnailText::headLength - 6);

    // FAIL returns from the test at once, so a call that does not throw cannot pass unnoticed. An
    // exception of another type is not caught here and fails the test as well.
    try {
        ThumbnailText::read(folder / "missing.md", 24);
        FAIL();
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileErrorCode::noSuchFile);
    }
    // Nothing opens this pipe for writing, so an ordinary blocking open for reading would wait
    // forever: here a mistake can show as a hanging test rather than a failed one.
    auto fifo = folder / "pipe.md";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    try {
        ThumbnailText::read(fifo, 24);
        FAIL();
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileErrorCode::notRegularFile);
    }
    // A folder is not a regular file either, but it has an error code of its own, distinct from
    // the one for the pipe.
    try {
        ThumbnailText::read(folder.path(), 24);
        FAIL();
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileErrorCode::isFolder);
    }
}

// A page is the largest with a width of 0.78 times its height that fits the box. In 360 by 600 the
// width limits it, and 360 / 0.78 gives a height of 461.54; in 200 by 100 the height does, and 100
// * 0.78 gives a width of 78.
TEST(ThumbnailDrawing, Geometry)
{
    auto near = [](double a, double b) { return std::abs(a - b) < 0.01; };
    auto tall = ThumbnailDrawing::pageSize({ 360, 600 });
    EXPECT_TRUE(near(tall.width, 360) && near(tall.height, 461.54)) << tall.width << " " << tall.height;
    auto wide = ThumbnailDrawing::pageSize({ 200, 100 });
    EXPECT_TRUE(near(wide.width, 78) && near(wide.height, 100));
    auto square = ThumbnailDrawing::pageSize({ 256, 256 });
    EXPECT_TRUE(near(square.width, 199.68) && near(square.height, 256));
    auto narrowBox = ThumbnailDrawing::pageSize({ 100, 400 });
    EXPECT_TRUE(near(narrowBox.width, 100) && near(narrowBox.height, 128.2));

    // Measures do not simply scale with the width. At 360 the inset is 8 percent, 28.8, but 8
    // percent of 60 would be 4.8 where 6 is expected, so a small page gets larger proportions.
    auto narrow = ThumbnailDrawing::measures(60);
    EXPECT_TRUE(near(narrow.inset, 6) && near(narrow.bodySize, 5.4) && near(narrow.largestTitleSize, 12));
    auto large = ThumbnailDrawing::measures(360);
    EXPECT_TRUE(near(large.inset, 28.8) && near(large.bodySize, 17.28) && near(large.headingSize, 19.872));
}

TEST(ThumbnailDrawing, TitleSize)
{
    // One long word fills 98 percent of the text width unless the cap is lower.
    std::string word = "Extraordinarilylongword";
    double width = 360;
    double size = ThumbnailDrawing::titleSize(word, width);
    double textWidth = width - 2 * ThumbnailDrawing::measures(width).inset;
    // The word's width is given for a font size of 1, so multiplying by the size gives its drawn
    // width. The inset is 28.8 on each side, which leaves 302.4 for text, and 98 percent of that
    // is about 296.4.
    EXPECT_NEAR(ThumbnailDrawing::longestWordWidth(word) * size, textWidth * 0.98, 0.5);
    EXPECT_LT(size, width * 0.1);
    // Two letters would need a huge size to fill the line, so the cap of a tenth of the page
    // width, here 36, decides.
    EXPECT_DOUBLE_EQ(ThumbnailDrawing::titleSize("Hi", width), width * 0.1);
    EXPECT_EQ(ThumbnailDrawing::longestWordWidth(""), 0);
    EXPECT_GT(ThumbnailDrawing::longestWordWidth("a b  wide"), ThumbnailDrawing::longestWordWidth("b"));
}

namespace {

// Every dark pixel is also counted as non-white. A pixel that was never drawn on is zero
// throughout and so counts as both, which means that dark measures text only where the page covers
// the whole surface.
struct Ink {
    int dark = 0;
    int nonWhite = 0;
};

Ink inkOf(const ThumbnailText& text, int width, int height, ThumbnailDrawing::Rect rect)
{
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    cairo_t* context = cairo_create(surface.get());
    ThumbnailDrawing::draw(text, rect, context);
    // The context is finished and the surface flushed before the pixels are read, since cairo may
    // hold back drawing until then.
    cairo_destroy(context);
    cairo_surface_flush(surface.get());
    Ink ink;
    auto* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes and may exceed four times the width, so the row is found on the
        // byte pointer before the cast to pixels.
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            if (row[x] != 0xFFFFFFFF)
                ++ink.nonWhite;
            // In this format the lowest byte of a pixel is blue, which stands in for brightness:
            // black text is near 0 and the white page at 0xFF.
            if ((row[x] & 0xFF) < 0x80)
                ++ink.dark;
        }
    }
    return ink;
}

}

TEST(ThumbnailDrawing, DrawsAWhitePageWithText)
{
    auto empty = inkOf({}, 200, 256, { 0, 0, 200, 256 });
    // The page must be painted opaque white up to every edge, as a single pixel left transparent
    // would count here.
    EXPECT_EQ(empty.nonWhite, 0);

    ThumbnailText text { "Title", { "Some body text", "", "## heading" }, { { 2, Kind::heading } } };
    auto drawn = inkOf(text, 200, 256, { 0, 0, 200, 256 });
    // The bound is low on purpose of form: it asks that text appears, not for an exact shape,
    // which depends on the fonts installed.
    EXPECT_GT(drawn.dark, 50);

    // A page drawn in part of the surface leaves the rest untouched (transparent).
    auto partial = inkOf({}, 300, 256, { 0, 0, 200, 256 });
    EXPECT_EQ(partial.nonWhite, 100 * 256);
}

namespace {

// The rows of a drawn page that hold ink, as bands separated by blank rows, each with the
// columns its ink spans.
struct Band {
    // Top, bottom, left and right are all inclusive, so a band one row high has the same top and
    // bottom.
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

// The page fills the whole surface, so no transparent pixel can pass for ink. Pale edge pixels of
// letters, with blue at 0x80 or above, are not counted either.
std::vector<Band> inkBands(const ThumbnailText& text, int width, int height)
{
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    cairo_t* context = cairo_create(surface.get());
    ThumbnailDrawing::draw(text, { 0, 0, static_cast<double>(width), static_cast<double>(height) }, context);
    cairo_destroy(context);
    cairo_surface_flush(surface.get());
    auto* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    std::vector<Band> bands;
    bool inBand = false;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        // These starting values lie outside the row on both sides: any ink pixel lowers left, and
        // a right still at -1 afterwards means the row is blank.
        int left = width;
        int right = -1;
        for (int x = 0; x < width; ++x) {
            if ((row[x] & 0xFF) < 0x80) {
                left = std::min(left, x);
                right = x;
            }
        }
        // A blank row ends the current band, so the next row with ink starts a new one. Lines of
        // text count separately only if at least one blank row lies between them.
        if (right < 0) {
            inBand = false;
            continue;
        }
        if (!inBand)
            bands.push_back({ y, y, left, right });
        // There is at least one band by now, because inBand is true only after one was added. The
        // reference is taken after push_back, which may move the elements.
        Band& band = bands.back();
        band.bottom = y;
        band.left = std::min(band.left, left);
        band.right = std::max(band.right, right);
        inBand = true;
    }
    return bands;
}

}

TEST(ThumbnailDrawing, TitleIsDrawnAtItsOwnSize)
{
    // Titles of every size are drawn through one font scaled to theirs: the longest word still
    // spans 98 percent of the text width and the title breaks where it would at its own size.
    constexpr int width = 360;
    const double inset = ThumbnailDrawing::measures(width).inset;
    const double textWidth = width - 2 * inset;
    struct Case {
        const char* title;
        // The number of ink bands expected, one for each line of the title. The long word nearly
        // fills the width, so a second word after it must go on a line of its own.
        std::size_t lines;
    };
    for (const Case& example : { Case { "Extraordinarilylongword", 1 }, Case { "Extraordinarilylongword title", 2 },
             Case { "Incomprehensibilities", 1 } }) {
        SCOPED_TRACE(example.title);
        // There are no body lines, so every band belongs to the title. The height 461 is that of a
        // page 360 wide, 461.54, without its fraction.
        auto bands = inkBands({ example.title, {}, {} }, width, 461);
        // This has to stop the test on a mismatch, as front() below needs at least one band.
        ASSERT_EQ(bands.size(), example.lines);
        const Band& first = bands.front();
        EXPECT_NEAR(first.left, inset, 4);
        // Ink stops a little short of the advance: the last letter's side bearing.
        EXPECT_NEAR(first.right, inset + 0.98 * textWidth, 6);
        const double size = ThumbnailDrawing::titleSize(example.title, width);
        // Capitals and ascenders reach about three quarters of the size above the baseline.
        EXPECT_NEAR(first.bottom - first.top, 0.75 * size, 0.25 * size);
    }
}
