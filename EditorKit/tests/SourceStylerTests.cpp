#include <EditorKit/SourceStyler.h>
#include <EditorKit/Utf16.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace ostrel {
namespace {

using Look = InMemorySourceText::Look;

class SourceStylerTest : public ::testing::Test {
protected:
    void load(std::string_view text)
    {
        store = std::make_unique<InMemorySourceText>(toUtf16(text), PlatformFont { "Mono", 13 });
        styler = std::make_unique<SourceStyler>(*store);
    }
    // Types `replacement` over `range` and tells the styler, as the controller does.
    void type(TextRange range, std::string_view replacement)
    {
        auto units = toUtf16(replacement);
        store->replace(range, units);
        styler->edited(range, units.size());
    }
    std::size_t find(std::string_view needle) const { return store->text().find(toUtf16(needle)); }

    std::unique_ptr<InMemorySourceText> store;
    std::unique_ptr<SourceStyler> styler;
};

TEST_F(SourceStylerTest, EmptyTextStylesNothing)
{
    load("");
    styler->restyleAll();
    EXPECT_TRUE(styler->styledRanges().empty());
    EXPECT_FALSE(styler->visibleRange());
}

TEST_F(SourceStylerTest, LooksOfTheSpanKinds)
{
    load("# Head\n**bold** and *em* `code` [l](u)\n- item\n***both***\n");
    styler->restyleAll();
    EXPECT_EQ(store->editingDepth(), 0);
    auto at = [&](std::string_view needle, std::size_t plus = 0) { return store->look(find(needle) + plus); };
    EXPECT_TRUE(at("Head").bold);
    EXPECT_EQ(at("Head").color, SourceColor::text);
    EXPECT_EQ(at("# Head").color, SourceColor::marker);
    EXPECT_EQ(at("Head").size, 13);
    EXPECT_TRUE(at("bold").bold);
    EXPECT_EQ(at("**bold").color, SourceColor::marker);
    EXPECT_TRUE(at("**bold").bold);
    EXPECT_FALSE(at(" and").bold);
    EXPECT_FALSE(at(" and").italic);
    EXPECT_EQ(at(" and").color, SourceColor::text);
    EXPECT_TRUE(at("em*").italic);
    EXPECT_FALSE(at("em*").bold);
    EXPECT_EQ(at("code").color, SourceColor::code);
    EXPECT_EQ(at("l](").color, SourceColor::link);
    EXPECT_EQ(at("u)").color, SourceColor::marker);
    EXPECT_EQ(at("- item").color, SourceColor::marker);
    // A strong run that is also an emphasis run is bold and italic, markers included.
    EXPECT_TRUE(at("both").bold);
    EXPECT_TRUE(at("both").italic);
    EXPECT_EQ(at("***both"), (Look { "Mono", 13, true, true, SourceColor::marker }));
}

TEST_F(SourceStylerTest, UnknownViewportStylesTheFirstWindowThenFollowsScrolling)
{
    std::string text;
    while (text.size() < 30000)
        text += "line of *text*\n";
    load(text);
    styler->restyleAll();
    auto styled = styler->styledRanges();
    ASSERT_EQ(styled.size(), 1u);
    EXPECT_EQ(styled[0].location, 0u);
    EXPECT_GE(styled[0].end(), 12000u);
    EXPECT_LT(styled[0].end(), 12000u + 16);
    EXPECT_FALSE(store->look(20000).family == "Mono");

    store->setViewport(TextRange { 28000, 500 });
    styler->styleVisible();
    styled = styler->styledRanges();
    ASSERT_EQ(styled.size(), 2u);
    EXPECT_LE(styled[1].location, 24000u);
    EXPECT_EQ(styled[1].end(), store->text().size());
    EXPECT_EQ(store->look(29000).family, "Mono");
}

TEST_F(SourceStylerTest, InsertionShiftsStyledOffsetsAndRestylesOnlyItsParagraph)
{
    load("first\n\nsecond *x*\n");
    styler->restyleAll();
    auto before = store->resetCount();
    type({ 0, 0 }, "0123456789");
    EXPECT_EQ(store->resetCount(), before + 1);
    EXPECT_EQ(styler->styledRanges(), (std::vector<TextRange> { { 0, store->text().size() } }));
    EXPECT_TRUE(store->look(find("x*")).italic);
}

TEST_F(SourceStylerTest, OpeningAFenceRestylesTheWindow)
{
    load("intro\n\n*a*\n\n*b*\n");
    styler->restyleAll();
    EXPECT_TRUE(store->look(find("a*")).italic);
    type({ 6, 0 }, "```\n");
    EXPECT_EQ(styler->fences(), (std::vector<std::size_t> { 6 }));
    EXPECT_EQ(store->look(find("a*")).color, SourceColor::code);
    EXPECT_FALSE(store->look(find("a*")).italic);
    EXPECT_EQ(store->look(find("b*")).color, SourceColor::code);
}

TEST_F(SourceStylerTest, TypingInsideABlockRestylesOnlyThatParagraph)
{
    load("```\ncode\n\nmore\n```\nafter *x*\n");
    styler->restyleAll();
    EXPECT_EQ(styler->fences(), (std::vector<std::size_t> { 0, 15 }));
    auto before = store->resetCount();
    type({ find("code") + 4, 0 }, "s");
    EXPECT_EQ(store->resetCount(), before + 1);
    EXPECT_EQ(store->look(find("codes")).color, SourceColor::code);
    EXPECT_EQ(styler->fences(), (std::vector<std::size_t> { 0, 16 }));
}

TEST_F(SourceStylerTest, DeletingTheClosingFencePutsLaterLinesInside)
{
    load("```\ncode\n```\n*after*\n");
    styler->restyleAll();
    EXPECT_TRUE(store->look(find("after")).italic);
    auto fence = find("```\n*after");
    type({ fence, 4 }, "");
    EXPECT_EQ(styler->fences(), (std::vector<std::size_t> { 0 }));
    EXPECT_EQ(store->look(find("after")).color, SourceColor::code);
    EXPECT_FALSE(store->look(find("after")).italic);
}

TEST_F(SourceStylerTest, DeletionDropsTheRemovedOffsets)
{
    load("aaaa\n\nbbbb\n\ncccc\n");
    store->setViewport(TextRange { 0, 2 });
    styler->restyleAll();
    type({ 2, 6 }, "");
    auto styled = styler->styledRanges();
    ASSERT_EQ(styled.size(), 1u);
    EXPECT_EQ(styled[0], (TextRange { 0, store->text().size() }));
}

TEST_F(SourceStylerTest, NewFontAppliesInsideTheWindowOnly)
{
    std::string text;
    while (text.size() < 30000)
        text += "words\n";
    load(text);
    store->setViewport(TextRange { 20000, 10 });
    styler->restyleAll();
    EXPECT_EQ(store->look(20000).family, "Mono");
    store->setViewport(std::nullopt);
    store->setFont({ "Serif", 15 });
    styler->restyleAll();
    EXPECT_EQ(store->look(0).family, "Serif");
    EXPECT_EQ(store->look(0).size, 15);
    EXPECT_EQ(store->look(20000).family, "Mono");
}

TEST_F(SourceStylerTest, ReturnInsideALineRestylesBothHalves)
{
    load("see [the link](https://example.org) and `code` here\n");
    styler->restyleAll();
    type({ find("link]"), 0 }, "\n");
    EXPECT_EQ(store->look(find("link](")).color, SourceColor::text);
    EXPECT_EQ(store->look(find("code")).color, SourceColor::code);
    type({ find("code"), 0 }, "\r\n");
    EXPECT_EQ(store->look(find("code")).color, SourceColor::text);
}

// Random typing, compared after each run of edits with a fresh styling of the same text.
TEST_F(SourceStylerTest, RandomEditsMatchAFreshRestyle)
{
    const char* const pieces[] = { "a", "word ", " ", "\n", "\n\n", "\r\n", "\r", "*", "**", "_", "`", "``", "```", "~~~",
        "[", "]", "(", ")", "](", "# ", "## ", "> ", "- ", "1. ", "\t", "[a](b)", "`c`", "*e*", "**s**", "\xC3\xA9",
        "\xE2\x80\xA8" };
    auto pieceText = [&](std::mt19937& random, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        return text;
    };
    std::mt19937 random(18);
    int differing = 0;
    for (int run = 0; run < 300; ++run) {
        load(pieceText(random, 30));
        styler->restyleAll();
        for (int edit = 0; edit < 6; ++edit) {
            const std::size_t length = store->text().size();
            const std::size_t at = random() % (length + 1);
            const std::size_t removed = random() % 3 == 0 ? std::min<std::size_t>(length - at, random() % 6) : 0;
            type({ at, removed }, removed > 0 && random() % 2 ? "" : pieceText(random, 1 + int(random() % 2)));
        }
        InMemorySourceText fresh(std::u16string(store->text()), store->currentFont());
        SourceStyler freshStyler(fresh);
        freshStyler.restyleAll();
        bool same = styler->fences() == freshStyler.fences() && styler->styledRanges() == freshStyler.styledRanges();
        for (std::size_t i = 0; i < store->text().size(); ++i)
            same = same && store->look(i) == fresh.look(i);
        differing += !same;
        if (!same)
            ADD_FAILURE() << "run " << run << ": " << toUtf8(store->text());
    }
    EXPECT_EQ(differing, 0);
}

TEST(ParagraphRangeTest, BreaksOtherThanLineSeparator)
{
    EXPECT_EQ(paragraphRange(u"a\nbc\nd", { 3, 0 }), (TextRange { 2, 3 }));
    EXPECT_EQ(paragraphRange(u"a\u2028b\nc", { 0, 0 }), (TextRange { 0, 4 }));
    EXPECT_EQ(paragraphRange(u"a\r\nb", { 2, 0 }), (TextRange { 0, 3 }));
    EXPECT_EQ(paragraphRange(u"ab", { 2, 0 }), (TextRange { 0, 2 }));
}

}
}
