/*
 * Checks the translation between C++ values and the JSON exchanged with the reader page, in both
 * directions. Inbound, message texts become typed values or nothing, and the results of page calls
 * fall back to an empty value when their shape is wrong. Outbound, an update takes one of three
 * forms: the whole body, a count of slices, or an edit against an earlier text. Slices are given
 * as byte ranges of the whole text, while an edit counts UTF-16 units of the body, and each form
 * carries the front matter beside it when there is some.
 */
#include <RenderKit/ReaderPageProtocol.h>

#include <RenderKit/FrontMatter.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using nlohmann::json;
using M = BridgeMessage;

TEST(BridgeMessageDecoding, KnownShapesAreDecodedAndEverythingElseDropped)
{
    // An expected nullopt means the message is dropped. Integers are strict: "7", 7.5 and
    // 99999999999, which does not fit in 32 bits, are refused and not converted. An anchor's
    // offset is clamped to 0..1 instead, so -0.5 gives 0 and 1.7 gives 1, but a line of -1 drops
    // the message. The milliseconds may be missing or of the wrong type and then count as 0.
    struct Case {
        std::string body;
        std::optional<M::Value> expected;
    } cases[] = {
        { R"({"type":"ready"})", M::Ready {} },
        { R"({"type":"rendered","sequence":7})", M::Rendered { 7 } },
        { R"({"type":"rendered"})", std::nullopt },
        { R"({"type":"rendered","sequence":"7"})", std::nullopt },
        { R"({"type":"rendered","sequence":7.5})", std::nullopt },
        { R"({"type":"rendered","sequence":99999999999})", std::nullopt },
        { R"({"type":"firstScreen","sequence":3})", M::FirstScreen { 3 } },
        { R"({"type":"firstScreen"})", std::nullopt },
        { R"({"type":"escape"})", M::Escape {} },
        { R"({"type":"chrome","hidden":true})", M::Chrome { true } },
        { R"({"type":"chrome","hidden":1})", std::nullopt },
        { R"({"type":"link","href":"https://example.com/"})", M::Link { "https://example.com/" } },
        { R"({"type":"link"})", std::nullopt },
        { R"({"type":"anchor","line":4,"offset":-0.5})", M::Anchor { { 4, 0 } } },
        { R"({"type":"anchor","line":3,"offset":1.7})", M::Anchor { { 3, 1 } } },
        { R"({"type":"anchor","line":-1,"offset":0.2})", std::nullopt },
        { R"({"type":"diagramsSettled","sequence":7,"count":2})", M::DiagramsSettled { 7, 2, 0 } },
        { R"({"type":"diagramsSettled","sequence":7,"count":2,"milliseconds":12.5})", M::DiagramsSettled { 7, 2, 12.5 } },
        { R"({"type":"diagramsSettled","sequence":7,"count":2,"milliseconds":"x"})", M::DiagramsSettled { 7, 2, 0 } },
        { R"({"type":"diagramsSettled","sequence":7})", std::nullopt },
        { R"({"type":"unknown"})", std::nullopt },
        { R"({"type":1})", std::nullopt },
        { R"(["ready"])", std::nullopt },
        { R"("ready")", std::nullopt },
        { R"({"type":"ready")", std::nullopt },
        { "", std::nullopt },
        { std::string("{\"type\":\"ready\"}\0", 17), std::nullopt },
    };
    // The last body is given its length by hand: 16 characters of a valid ready message and a NUL
    // make 17. A single byte after the object is enough to have it refused.
    for (auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(M::decode(c.body), c.expected);
    }
}

TEST(BridgeMessageDecoding, TheLimitIsCountedInUtf8Bytes)
{
    // Builds a link message of exactly the given number of bytes. Head and tail take 25, so 2048
    // leaves 2023: 1011 two-byte characters and one "a". For 2049 it is 1012 two-byte characters
    // and no "a". Both messages are 1037 characters long, so a limit counted in characters could
    // not tell them apart.
    auto padded = [](std::size_t total) {
        std::string head = R"({"type":"link","href":")";
        std::string tail = "\"}";
        std::string filler;
        while (head.size() + filler.size() + tail.size() + 2 <= total)
            filler += "\xC3\xA9"; // two bytes each
        if (head.size() + filler.size() + tail.size() < total)
            filler += "a";
        return head + filler + tail;
    };
    std::string exact = padded(2048);
    // The helper's sum is checked first, since a size one byte off would test a place beside the
    // limit.
    ASSERT_EQ(exact.size(), 2048u);
    EXPECT_TRUE(M::decode(exact));
    std::string over = padded(2049);
    ASSERT_EQ(over.size(), 2049u);
    EXPECT_FALSE(M::decode(over));
}

TEST(ReaderPageValues, HeadingsFindResultsAndIntegers)
{
    // The second entry has its line as a string. It is left out by itself and the others stay, so
    // "Three" moves up to index 1.
    json result = json::parse(R"({"headings":[
        {"level":1,"text":"One","id":"one","line":0},
        {"level":2,"text":"Two","id":"two","line":"3"},
        {"level":2,"text":"Three","id":"three","line":5}]})");
    auto headings = ReaderPageProtocol::headingsFrom(result);
    ASSERT_EQ(headings.size(), 2u);
    EXPECT_EQ(headings[1], (RenderedHeading { 2, "Three", "three", 5 }));
    EXPECT_TRUE(ReaderPageProtocol::headingsFrom(json()).empty());
    EXPECT_TRUE(ReaderPageProtocol::headingsFrom(json::parse(R"({"headings":{}})")).empty());
    // The list may also arrive as JSON text inside the result. dump() makes such a text from the
    // same list, and both ways have to give the same headings.
    EXPECT_EQ(ReaderPageProtocol::headingsFrom(json { { "headings", result["headings"].dump() } }), headings);
    // A text that does not parse, or that parses to something other than an array, gives no
    // headings and throws nothing.
    EXPECT_TRUE(ReaderPageProtocol::headingsFrom(json { { "headings", "[{\"level\":1," } }).empty());
    EXPECT_TRUE(ReaderPageProtocol::headingsFrom(json { { "headings", "{}" } }).empty());
    // A text cut short after whole entries, and entries that are not the list's own, give none.
    EXPECT_TRUE(ReaderPageProtocol::headingsFrom(json { { "headings", R"([{"level":1,"text":"One","id":"one","line":0},)" } }).empty());
    EXPECT_TRUE(ReaderPageProtocol::headingsFrom(json { { "headings", R"({"a":{"level":1,"text":"One","id":"one","line":0}})" } }).empty());
    // The heading inside the nested array is passed over because it is not a direct entry of the
    // list. The extra "more" object does not spoil the entry it belongs to, so "One" is the single
    // heading left.
    EXPECT_EQ(ReaderPageProtocol::headingsFrom(json { { "headings", R"([[{"level":1,"text":"In","id":"in","line":0}],)"
                                                                     R"({"level":1,"text":"One","id":"one","line":0,"more":{"x":1}}])" } }),
        (std::vector<RenderedHeading> { { 1, "One", "one", 0 } }));

    // An update's outline: kept only on a true boolean, and known as text only when it came as one.
    struct OutlineCase {
        const char* name;
        json result;
        bool kept;
        bool asText;
        std::vector<RenderedHeading> headings;
    };
    // The text "[]" still counts as text though it holds no heading: asText goes by the type of
    // the value and not by its entries. The string "true" and the number 1 are not converted to a
    // boolean, so they leave kept false. A result that is not an object gives an outline with
    // nothing set.
    const OutlineCase outlines[] = {
        { "a list", result, false, false, headings },
        { "a text", json { { "headings", result["headings"].dump() } }, false, true, headings },
        { "kept", json { { "headings", nullptr }, { "outlineKept", true } }, true, false, {} },
        { "kept as a string", json { { "headings", nullptr }, { "outlineKept", "true" } }, false, false, {} },
        { "kept as a number", json { { "outlineKept", 1 } }, false, false, {} },
        { "not kept", json { { "headings", "[]" }, { "outlineKept", false } }, false, true, {} },
        { "no object", json::array({ true }), false, false, {} },
    };
    for (const auto& each : outlines) {
        SCOPED_TRACE(each.name);
        auto outline = ReaderPageProtocol::outlineFrom(each.result);
        EXPECT_EQ(outline.kept, each.kept);
        EXPECT_EQ(outline.asText, each.asText);
        EXPECT_EQ(outline.headings, each.headings);
    }

    EXPECT_EQ(ReaderPageProtocol::findResultFrom(json::parse(R"({"count":3,"index":1})")), (FindResult { 3, 1 }));
    // A count without its index is not used by half; the result is the same none() as for a null
    // answer.
    EXPECT_EQ(ReaderPageProtocol::findResultFrom(json::parse(R"({"count":3})")), FindResult::none());
    EXPECT_EQ(ReaderPageProtocol::findResultFrom(json()), FindResult::none());

    // A string or a null gives 0, even "4", so a caller cannot tell an answer of 0 from one that
    // was unusable.
    EXPECT_EQ(ReaderPageProtocol::integerFrom(json(4)), 4);
    EXPECT_EQ(ReaderPageProtocol::integerFrom(json("4")), 0);
    EXPECT_EQ(ReaderPageProtocol::integerFrom(json()), 0);
}

TEST(ReaderPageValues, UpdateInputCarriesFrontMatterOnlyWhenThereIsSome)
{
    // The whole object is compared, so without front matter the keys "lineOffset" and
    // "frontMatter" have to be absent, not null or 0.
    auto plain = ReaderPageProtocol::updateInput("# Title\n", 3, 1);
    EXPECT_EQ(plain, (json { { "markdown", "# Title\n" }, { "sequence", 3 }, { "imageGeneration", 1 } }));

    auto withMatter = ReaderPageProtocol::updateInput("---\ntitle: Hi\ntags: [a, b]\n---\n# Body\n", 4, 2);
    EXPECT_EQ(withMatter["lineOffset"], 4);
    EXPECT_EQ(withMatter["markdown"], "# Body\n");
    EXPECT_EQ(withMatter["frontMatter"], json::parse(R"([["title","Hi"],["tags",["a","b"]]])"));

    // No ranges give an empty array and not null.
    EXPECT_EQ(ReaderPageProtocol::changeRanges({}), json::array());
    EXPECT_EQ(ReaderPageProtocol::changeRanges({ { 1, 3 }, { 7, 8 } }), json::parse("[[1,3],[7,8]]"));
}

// A long body goes in slices that join to it exactly, each within the size unless one
// character is longer, none cutting a character; the front matter goes with the update.
TEST(ReaderPageValues, ALongBodyIsSlicedAtCharactersAndTheFrontMatterStaysWithTheUpdate)
{
    struct Case {
        const char* name;
        std::string markdown;
        std::size_t sliceBytes;
        std::vector<std::pair<std::size_t, std::size_t>> expected;
    } cases[] = {
        { "a body shorter than a slice", "abc", 4, {} },
        { "a body of one slice", "abcd", 4, { { 0, 4 } } },
        { "a body of slices and a rest", "abcdefghij", 4, { { 0, 4 }, { 4, 4 }, { 8, 2 } } },
        // U+00E9 is two bytes, U+1F600 four.
        { "a character across a slice's end", "abc\u00e9de", 4, { { 0, 3 }, { 3, 4 } } },
        { "a character longer than a slice", "\U0001F600\U0001F600ab", 2, { { 0, 4 }, { 4, 4 }, { 8, 2 } } },
        { "after a front matter", "---\nt: A\n---\nabcdef", 4, { { 13, 4 }, { 17, 2 } } },
        { "a front matter and a short body", "---\nt: A\n---\nab", 4, {} },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto slices = ReaderPageProtocol::bodySlices(entry.markdown, entry.sliceBytes);
        EXPECT_EQ(slices, entry.expected);
        std::string joined;
        for (auto [offset, length] : slices)
            joined += entry.markdown.substr(offset, length);
        // The slices start at the body, not at the text: a front matter of 4 + 5 + 4 bytes puts
        // the first offset at 13. An empty list is passed over because a short body gives none,
        // and there is nothing to join.
        if (!slices.empty()) {
            EXPECT_EQ(joined, entry.markdown.substr(FrontMatter::bodyStart(entry.markdown)));
        }
    }

    // The numbers after the text are the slice count, the sequence and the image generation. The
    // count stands in for the "markdown" key, so the body itself is not in this input. The line
    // offset is 3, for two fences and one entry.
    auto input = ReaderPageProtocol::slicedInput("---\ntitle: Hi\n---\n# Body\n", 3, 7, 2);
    EXPECT_EQ(input, (json { { "markdownSlices", 3 }, { "sequence", 7 }, { "imageGeneration", 2 }, { "lineOffset", 3 },
                          { "frontMatter", json::parse(R"([["title","Hi"]])") } }));
    EXPECT_EQ(ReaderPageProtocol::slicedInput("# Body\n", 1, 2, 0), (json { { "markdownSlices", 1 }, { "sequence", 2 }, { "imageGeneration", 0 } }));
}

TEST(ReaderPageValues, AnEditOfTheBodyCountsWhatStaysInThePagesUnitsAndCutsNoCharacter)
{
    using Edit = ReaderPageProtocol::BodyEdit;
    // An Edit holds the units kept at the start, the units kept at the end, and the text between
    // them. For "ab" to "axb" after "# Title\n\n", 9 units and the "a" make 10, and "b\n" makes 2.
    // The start is matched first and the end gets what is left: "aaa" to "aaaa" keeps 3 and 0, so
    // no letter is counted on both sides.
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        std::optional<Edit> expected;
    } cases[] = {
        { "a letter typed", "# Title\n\nab\n", "# Title\n\naxb\n", Edit { 10, 2, "x" } },
        { "a letter deleted", "# Title\n\naxb\n", "# Title\n\nab\n", Edit { 10, 2, "" } },
        { "the same text", "abc", "abc", Edit { 3, 0, "" } },
        { "typed into an empty text", "", "a", Edit { 0, 0, "a" } },
        { "a repeated letter doubled", "aaa", "aaaa", Edit { 3, 0, "a" } },
        // \u00e9 and \u00e8 share their first byte; the pair of U+1F600 counts two units.
        { "an accent changed", "caf\u00e9!", "caf\u00e8!", Edit { 3, 1, "\u00e8" } },
        { "after a character past U+FFFF", "\U0001F600 a", "\U0001F600 ab", Edit { 4, 0, "b" } },
        { "one such character for another", "x\U0001F600y", "x\U0001F601y", Edit { 1, 1, "\U0001F601" } },
        { "within an unchanged front matter", "---\nt: A\n---\nab", "---\nt: A\n---\naxb", Edit { 1, 1, "x" } },
        { "the front matter changed", "---\nt: A\n---\nab", "---\nt: B\n---\nab", std::nullopt },
        { "front matter added", "ab", "---\n---\nab", std::nullopt },
        { "a text that is not UTF-8", "a\xff", "ab\xff", std::nullopt },
    };
    // Units are those of a JavaScript string, so U+1F600, a space and "a" count 2 + 1 + 1 = 4.
    // Where two characters share leading bytes, the kept start goes back to the whole character
    // before them. With an unchanged front matter the counts begin at the body, which is why that
    // row gives 1 and 1. A changed front matter or invalid UTF-8 gives no edit.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(ReaderPageProtocol::bodyEdit(entry.before, entry.after), entry.expected);
    }

    // The edit goes with the front matter's lines and entries, the body does not.
    auto input = ReaderPageProtocol::editInput("---\ntitle: Hi\n---\n# Body\n", Edit { 2, 5, "B" }, 6, 7, 2);
    EXPECT_EQ(input, (json { { "edit", { { "base", 6 }, { "keep", 2 }, { "keepEnd", 5 }, { "text", "B" } } }, { "sequence", 7 },
                          { "imageGeneration", 2 }, { "lineOffset", 3 }, { "frontMatter", json::parse(R"([["title","Hi"]])") } }));
    EXPECT_FALSE(ReaderPageProtocol::editInput("# Body\n", Edit {}, 1, 2, 0).contains("lineOffset"));

    // Only a boolean true asks for the text; the number 1, a missing key and a null result all
    // read as no.
    EXPECT_TRUE(ReaderPageProtocol::needsText(json { { "needsText", true } }));
    EXPECT_FALSE(ReaderPageProtocol::needsText(json { { "needsText", 1 } }));
    EXPECT_FALSE(ReaderPageProtocol::needsText(json { { "headings", "[]" } }));
    EXPECT_FALSE(ReaderPageProtocol::needsText(json()));
}

}
}
