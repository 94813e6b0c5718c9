/*
 * Covers two separate helpers: the table that maps text offsets to lines, and the editor's font
 * choices with their fallbacks. Line tables are built from UTF-8 and from UTF-16 and must agree,
 * with all offsets in UTF-16 units. The font checks adapt to the faces installed on the machine,
 * asking the font lookup first where a result depends on them.
 */
#include <EditorKit/EditorFont.h>
#include <EditorKit/EditorKit.h>
#include <EditorKit/LineIndex.h>
#include <EditorKit/Utf16.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(LineIndexTest, StartsAndLength)
{
    // LF and CR LF each end a line, a lone CR does not, and a final break opens an empty last
    // line. The emoji takes two units, so its LF is at 2 and the next line starts at 3.
    struct Case {
        const char* text;
        std::vector<std::uint32_t> starts;
        std::size_t length;
    } cases[] = {
        { "", { 0 }, 0 },
        { "a\nb", { 0, 2 }, 3 },
        { "a\r\nb", { 0, 3 }, 4 },
        { "a\n", { 0, 2 }, 2 },
        { "a\rb", { 0 }, 3 },
        { "\xF0\x9F\x98\x80\nx", { 0, 3 }, 4 },
        { "\xC3\xA9\xE2\x82\xAC\n\n", { 0, 3, 4 }, 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LineIndex fromUtf16(toUtf16(c.text));
        EXPECT_EQ(fromUtf16.starts(), c.starts);
        EXPECT_EQ(fromUtf16.length(), c.length);
        EXPECT_EQ(fromUtf16.lineCount(), c.starts.size());
        EXPECT_EQ(LineIndex(std::string_view(c.text)), fromUtf16);
    }
}

TEST(LineIndexTest, Lookups)
{
    LineIndex index(std::u16string_view(u"a\nb\n\nccc"));
    struct Case {
        std::ptrdiff_t offset;
        std::size_t line;
    } lines[] = { { -5, 0 }, { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 1 }, { 4, 2 }, { 5, 3 }, { 8, 3 }, { 100, 3 } };
    for (const auto& c : lines) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(index.line(c.offset), c.line);
    }
    EXPECT_EQ(index.start(-1), 0u);
    EXPECT_EQ(index.start(1), 2u);
    EXPECT_EQ(index.start(3), 5u);
    EXPECT_EQ(index.start(99), 5u);
    EXPECT_EQ(LineIndex(std::u16string_view(u"abc")).line(2), 0u);
}

TEST(EditorFontTest, CasesTitlesAndRawValues)
{
    std::vector<std::string> raw;
    for (auto font : allEditorFonts())
        raw.emplace_back(rawValue(font));
    EXPECT_EQ(raw, (std::vector<std::string> { "sfMono", "menlo", "courier", "system", "newYork", "charter" }));
    EXPECT_EQ(title(EditorFont::courier), "Courier New");
    EXPECT_EQ(title(EditorFont::sfMono), "SF Mono");
    EXPECT_EQ(editorFontFromRawValue("newYork"), EditorFont::newYork);
    // Raw values match by exact case: "menlo" is one, "Menlo" is not.
    EXPECT_FALSE(editorFontFromRawValue("Menlo"));
    EXPECT_EQ(EditorKit::name, "EditorKit");
}

TEST(EditorFontTest, MissingNamedFacesFallBackByKind)
{
    auto monospace = fonts::resolvedFamily("monospace");
    auto sans = fonts::resolvedFamily("sans-serif");
    ASSERT_FALSE(monospace.empty());
    EXPECT_EQ(font(EditorFont::sfMono, 14), (PlatformFont { monospace, 14 }));
    EXPECT_EQ(font(EditorFont::system, 12), (PlatformFont { sans, 12 }));
    // An empty family means the face is not installed; only then is the fallback due, so the check
    // is skipped where Menlo exists.
    if (fonts::familyOfPostScriptName("Menlo-Regular").empty()) {
        EXPECT_EQ(font(EditorFont::menlo, 11).family, monospace);
    }
    if (fonts::familyOfPostScriptName("Charter-Roman").empty()) {
        EXPECT_EQ(font(EditorFont::charter, 11).family, sans);
    }
    EXPECT_TRUE(fonts::familyOfPostScriptName("NoSuchFont-Regular").empty());
    auto mono = fonts::familyOfPostScriptName("DejaVuSansMono");
    if (!mono.empty()) {
        EXPECT_EQ(mono, "DejaVu Sans Mono");
    }
    EXPECT_FALSE(font(EditorFont::newYork, 13).family.empty());
}

}
}

// Fontconfig keeps its parsed configuration for the life of the process; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer calls this hook by its C name and ignores leaks whose stack passes through a
    // module matching the pattern.
    return "leak:libfontconfig.so\n";
}
