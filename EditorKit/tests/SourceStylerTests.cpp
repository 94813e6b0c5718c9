/*
 * Styles Markdown held in an in-memory store and checks the looks, fence offsets and styled ranges
 * that result. A test loads a text, styles a window of it, then types or scrolls and reads the
 * store again. Edits go to the store first and to the styler second, told as a range in the old
 * text and the length of the new. Some tests count resets to show how little was restyled; others
 * compare with a second styler that did the work in one go. Offsets and lengths are in UTF-16
 * units.
 */
#include <EditorKit/SourceStyler.h>
#include <EditorKit/Utf16.h>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

namespace ostrel {
namespace {

using Look = InMemorySourceText::Look;

class SourceStylerTest : public ::testing::Test {
protected:
    // Leaves the text unstyled, so a test can set a viewport before its first restyleAll.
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
        // The length is that of the converted units, not of the UTF-8 bytes: a typed é is two
        // bytes but one unit.
        styler->edited(range, units.size());
    }
    // Gives the first match only, so a needle must carry enough context to pick its place; without
    // a match it is npos.
    std::size_t find(std::string_view needle) const { return store->text().find(toUtf16(needle)); }

    // Declared before the styler, so that at the end of a test the styler is destroyed before the
    // store it was built on.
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
    // Reads the look of the needle's first unit, so the needle picks what is tested: "**bold"
    // reads an asterisk, "bold" the letter after the markers.
    auto at = [&](std::string_view needle, std::size_t plus = 0) { return store->look(find(needle) + plus); };
    EXPECT_TRUE(at("Head").bold);
    EXPECT_EQ(at("Head").color, SourceColor::text);
    EXPECT_EQ(at("# Head").color, SourceColor::marker);
    // A heading is bold but no larger than the base font.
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
    // The new window reaches at least 4000 units above the viewport and is cut at the end of the
    // text. It does not touch the first window, so the two stay separate ranges.
    EXPECT_LE(styled[1].location, 24000u);
    EXPECT_EQ(styled[1].end(), store->text().size());
    EXPECT_EQ(store->look(29000).family, "Mono");
}

// With a deferral, a scroll styles the text in view before the frame and leaves the margins of the
// window to later steps; once they are done, every unit looks as when the window is styled whole,
// also where scrolls and edits overlap what was styled before.
TEST_F(SourceStylerTest, DeferredMarginsEndAsTheWholeWindowStyledAtOnce)
{
    std::string text;
    for (int section = 0; section < 400; ++section)
        text += "## Part " + std::to_string(section) + "\n\nSome **strong** words, *em* and `code` [l](u)\n- item\n\n```\nx = 1\n```\n\n";
    struct Step {
        std::optional<TextRange> viewport;
        std::size_t typedAt = 0;
        // Null for a step that only scrolls; typedAt is then ignored.
        const char* typed = nullptr;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases {
        { "a far scroll", { { TextRange { 20000, 600 } } } },
        { "scrolls that overlap", { { TextRange { 20000, 600 } }, { TextRange { 21500, 600 } }, { TextRange { 19000, 600 } } } },
        { "a scroll back to the start", { { TextRange { 30000, 600 } }, { TextRange { 0, 600 } } } },
        { "typing in view after a scroll", { { TextRange { 20000, 600 } }, { TextRange { 20000, 600 }, 20100, "**x" } } },
        { "a fence opened in view", { { TextRange { 20000, 600 } }, { TextRange { 20000, 600 }, 20050, "```\n" } } },
        { "the view unknown", { { std::nullopt } } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The same text twice: one styler without a deferral as the reference, one with it.
        InMemorySourceText whole(toUtf16(text), { "Mono", 13 }), deferred(toUtf16(text), { "Mono", 13 });
        SourceStyler wholeStyler(whole), deferredStyler(deferred);
        int scheduled = 0;
        deferredStyler.setDeferral([&] { ++scheduled; });
        wholeStyler.restyleAll();
        deferredStyler.restyleAll();
        // Finishes the margins of the first window, so both stores start the steps alike.
        while (deferredStyler.styleMargins()) { }
        for (const auto& step : test.steps) {
            for (auto* store : { &whole, &deferred })
                store->setViewport(step.viewport);
            scheduled = 0;
            if (step.typed) {
                const auto units = toUtf16(step.typed);
                for (auto [store, styler] : { std::pair { &whole, &wholeStyler }, std::pair { &deferred, &deferredStyler } }) {
                    store->replace({ step.typedAt, 0 }, units);
                    styler->edited({ step.typedAt, 0 }, units.size());
                }
            }
            wholeStyler.styleVisible();
            deferredStyler.styleVisible();
            // Read before any margin step runs: the ranges differ now only if the deferred styler
            // has left something for later.
            const bool marginsLeft = deferredStyler.styledRanges() != wholeStyler.styledRanges();
            // What is in view is styled before the frame.
            if (step.viewport) {
                for (std::size_t at = step.viewport->location; at < step.viewport->end(); ++at)
                    ASSERT_EQ(deferred.look(at), whole.look(at)) << at;
            }
            // The rest a step at a time, each about a step's worth (whole paragraphs).
            auto styledUnits = [&] {
                std::size_t units = 0;
                for (const auto& range : deferredStyler.styledRanges())
                    units += range.length;
                return units;
            };
            for (bool more = true; more;) {
                const std::size_t before = styledUnits();
                more = deferredStyler.styleMargins();
                // The 200 units allow for rounding to whole paragraphs. The counts are unsigned,
                // so a step that lost styled units would wrap to a huge number and fail as well.
                EXPECT_LE(styledUnits() - before, SourceStyler::marginStep + 200);
            }
            // One request covers all the margins of a step, however many calls they take; the
            // return value of styleMargins carries the work on.
            EXPECT_EQ(scheduled, marginsLeft ? 1 : 0);
            EXPECT_EQ(deferredStyler.styledRanges(), wholeStyler.styledRanges());
            // Goes over the whole text, not just the window, so a look left wrong outside it by an
            // earlier step shows up too.
            for (std::size_t at = 0; at < whole.text().size(); ++at)
                ASSERT_EQ(deferred.look(at), whole.look(at)) << at;
        }
    }
}

TEST_F(SourceStylerTest, InsertionShiftsStyledOffsetsAndRestylesOnlyItsParagraph)
{
    load("first\n\nsecond *x*\n");
    styler->restyleAll();
    auto before = store->resetCount();
    type({ 0, 0 }, "0123456789");
    EXPECT_EQ(store->resetCount(), before + 1);
    // The styled range grows with the text, from 18 units to 28, and stays in one piece.
    EXPECT_EQ(styler->styledRanges(), (std::vector<TextRange> { { 0, store->text().size() } }));
    EXPECT_TRUE(store->look(find("x*")).italic);
}

TEST_F(SourceStylerTest, OpeningAFenceRestylesTheWindow)
{
    load("intro\n\n*a*\n\n*b*\n");
    styler->restyleAll();
    EXPECT_TRUE(store->look(find("a*")).italic);
    // Offset 6 is the empty line after "intro". The fence is never closed, so both later
    // paragraphs become code although neither was typed in.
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
    // The closing fence moves from 15 to 16 with the typed unit, without a restyle of its own
    // paragraph.
    EXPECT_EQ(styler->fences(), (std::vector<std::size_t> { 0, 16 }));
}

TEST_F(SourceStylerTest, DeletingTheClosingFencePutsLaterLinesInside)
{
    load("```\ncode\n```\n*after*\n");
    styler->restyleAll();
    EXPECT_TRUE(store->look(find("after")).italic);
    // The needle includes the next line, since a bare fence would match the opening one at 0.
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
    // Takes out "aa", two line breaks and "bb", joining two paragraphs into "aabb". The styled
    // range must shrink to the 11 units left, with no gap where the text was cut.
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
    // Outside the new window the old look stays, even though the font has changed.
    EXPECT_EQ(store->look(20000).family, "Mono");
}

TEST_F(SourceStylerTest, ReturnInsideALineRestylesBothHalves)
{
    load("see [the link](https://example.org) and `code` here\n");
    styler->restyleAll();
    type({ find("link]"), 0 }, "\n");
    // The break falls inside the brackets, and a span does not reach across paragraphs, so neither
    // half is a link any more.
    EXPECT_EQ(store->look(find("link](")).color, SourceColor::text);
    EXPECT_EQ(store->look(find("code")).color, SourceColor::code);
    type({ find("code"), 0 }, "\r\n");
    EXPECT_EQ(store->look(find("code")).color, SourceColor::text);
}

// Random typing, compared after each run of edits with a fresh styling of the same text.
TEST_F(SourceStylerTest, RandomEditsMatchAFreshRestyle)
{
    // Short pieces that join into new meanings: three single backticks make a fence, and "\r"
    // typed before "\n" makes one break out of two.
    const char* const pieces[] = { "a", "word ", " ", "\n", "\n\n", "\r\n", "\r", "*", "**", "_", "`", "``", "```", "~~~",
        "   ```", "    ~~~", "[", "]", "(", ")", "](", "# ", "## ", "> ", "- ", "1. ", "\t", "[a](b)", "`c`", "*e*", "**s**", "\xC3\xA9",
        "\xE2\x80\xA8" };
    auto pieceText = [&](std::mt19937& random, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        return text;
    };
    // The fixed seed repeats the same edits on each run, so a failure can be reproduced.
    std::mt19937 random(18);
    int differing = 0;
    for (int run = 0; run < 300; ++run) {
        load(pieceText(random, 30));
        styler->restyleAll();
        for (int edit = 0; edit < 6; ++edit) {
            const std::size_t length = store->text().size();
            const std::size_t at = random() % (length + 1);
            // About one edit in three removes up to five units, cut at the end of the text.
            const std::size_t removed = random() % 3 == 0 ? std::min<std::size_t>(length - at, random() % 6) : 0;
            // About half of the removals type nothing in their place; the other edits put in one
            // or two pieces.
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
    // An offset between "\r" and "\n" still belongs to the line before: the pair counts as one
    // break and is not split.
    EXPECT_EQ(paragraphRange(u"a\r\nb", { 2, 0 }), (TextRange { 0, 3 }));
    // The end of a text without a final break belongs to its last paragraph.
    EXPECT_EQ(paragraphRange(u"ab", { 2, 0 }), (TextRange { 0, 2 }));
}

}
}
