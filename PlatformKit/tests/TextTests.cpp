/*
 * Checks string comparison, substring search, normalization and grapheme counting on UTF-8 text.
 * Most tests hold a table of strings that runs through one loop, with SCOPED_TRACE naming the row
 * that failed. Byte escapes keep precomposed and decomposed accents apart, since the two look
 * alike in an editor. The last tests feed in ill-formed bytes and compare from several threads at
 * once.
 */
#include <PlatformKit/Text.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel;

namespace {

// Turns an ordering into a word so that a failed EXPECT_STREQ prints something readable. A
// weak_ordering that is neither less nor greater can only be equivalent, which makes the last
// return sufficient.
const char* name(std::weak_ordering order)
{
    if (order < 0)
        return "less";
    if (order > 0)
        return "greater";
    return "equivalent";
}

// Ill-formed UTF-8: a lone continuation byte, a truncated sequence, an overlong slash, a surrogate.
const std::string kInvalid[] = { "\x80", "abc\xe2\x82", "\xc0\xaf", "\xed\xa0\x80x", std::string("a\0b", 3) };

}

TEST(Text, LocalizedStandardCompare)
{
    struct Case {
        std::string a;
        std::string b;
        std::weak_ordering expected;
    };
    // Digit runs compare by value: 2 is below 10 although the character 2 sorts after 1, and 010
    // still counts as ten, above 9. Wide ABC against abd is settled by the third letter, while abc
    // against wide ABC reaches the tie-break.
    const Case cases[] = {
        { "file2", "file10", std::weak_ordering::less },
        { "file10", "file9", std::weak_ordering::greater },
        { "file010", "file9", std::weak_ordering::greater },
        { "Chapter 2", "chapter 10", std::weak_ordering::less },
        // Case and width only decide when nothing else does.
        { "apple", "Banana", std::weak_ordering::less },
        { "Apple", "banana", std::weak_ordering::less },
        { "a", "A", std::weak_ordering::less },
        { "A", "a", std::weak_ordering::greater },
        { "ＡＢＣ", "abd", std::weak_ordering::less },
        { "abc", "ＡＢＣ", std::weak_ordering::less },
        { "Notes", "notes", std::weak_ordering::greater },
        // Accents count before case.
        { "resume", "Résumé", std::weak_ordering::less },
        { "same", "same", std::weak_ordering::equivalent },
        { "caf\xc3\xa9", "cafe\xcc\x81", std::weak_ordering::equivalent },
        { "", "a", std::weak_ordering::less },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_STREQ(name(localizedStandardCompare(c.a, c.b)), name(c.expected));
        // Swapping the arguments must reverse the result. The expression 0 <=> order does the
        // reversal: less becomes greater and equivalent stays as it is.
        EXPECT_STREQ(name(localizedStandardCompare(c.b, c.a)), name(0 <=> localizedStandardCompare(c.a, c.b)));
    }
}

TEST(Text, SortingByStandardCompareIsTheSameWhateverTheInputOrder)
{
    std::vector<std::string> names = { "file10.md", "File1.md", "file1.md", "file2.md", "FILE2.md", "ｆｉｌｅ2.md",
        "a.md", "B.md", "c.md", "file1.md" };
    // Of the three spellings of file2.md the wide lowercase one comes before the capitals, so
    // width weighs less than case. The only tie is between the two identical file1.md entries.
    const std::vector<std::string> expected = { "a.md", "B.md", "c.md", "file1.md", "file1.md", "File1.md",
        "file2.md", "ｆｉｌｅ2.md", "FILE2.md", "file10.md" };
    // std::sort is not stable, so both runs can agree only if the comparison ranks every pair of
    // different strings here.
    std::sort(names.begin(), names.end(), LocalizedStandardLess());
    EXPECT_EQ(names, expected);
    std::reverse(names.begin(), names.end());
    std::sort(names.begin(), names.end(), LocalizedStandardLess());
    EXPECT_EQ(names, expected);
}

TEST(Text, LocalizedCaseInsensitiveContains)
{
    struct Case {
        std::string haystack;
        std::string needle;
        bool expected;
    };
    // Folding may change the length, as when ß matches SS, and a final sigma matches the ordinary
    // one. Accents still count. In the row with three q letters the accented one must be passed
    // over and the search go on to the last. An empty needle is found nowhere, unlike with
    // std::string::find.
    const Case cases[] = {
        { "Meeting Notes", "notes", true },
        { "Meeting Notes", "NOTES", true },
        { "Meeting Notes", "note s", false },
        { "Straße", "STRASSE", true },
        { "ΣΊΣΥΦΟΣ", "σίσυφος", true },
        { "Résumé", "resume", false },
        { "Résumé", "RÉSUMÉ", true },
        // Decomposed and precomposed accents are the same text.
        { "Cafe\xcc\x81 au lait", "CAFÉ", true },
        { "Café", "cafe\xcc\x81", true },
        // A base letter does not match the first half of an accented one.
        { "Cafe\xcc\x81", "cafe", false },
        { "q\xcc\x81", "q", false },
        { "xq\xcc\x81q", "q", true },
        // Inside an emoji sequence or a syllable with a vowel sign.
        { "👨‍👩‍👧", "👩", false },
        { "\xe0\xa4\x95\xe0\xa4\xbf", "\xe0\xa4\x95", false },
        { "anything", "", false },
        { "", "", false },
        { "", "a", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.haystack + " / " + c.needle);
        EXPECT_EQ(localizedCaseInsensitiveContains(c.haystack, c.needle), c.expected);
    }
}

TEST(Text, NormalizationAndEquivalence)
{
    // The bytes cc 81 are the combining acute accent; composing joins it with the e before it into
    // c3 a9. Text that is already composed comes back unchanged.
    EXPECT_EQ(nfc("cafe\xcc\x81"), "caf\xc3\xa9");
    EXPECT_EQ(nfc("caf\xc3\xa9"), "caf\xc3\xa9");
    // Hangul jamo compose into one syllable.
    EXPECT_EQ(nfc("\xe1\x84\x80\xe1\x85\xa1"), "\xea\xb0\x80");
    // A compatibility character is not changed by the canonical form.
    EXPECT_EQ(nfc("ﬁ"), "ﬁ");

    EXPECT_TRUE(canonicallyEquivalent("caf\xc3\xa9", "cafe\xcc\x81"));
    // Combining marks of different classes in either order are the same text.
    EXPECT_TRUE(canonicallyEquivalent("a\xcc\xa3\xcc\x81", "a\xcc\x81\xcc\xa3"));
    EXPECT_FALSE(canonicallyEquivalent("ﬁ", "fi"));
    EXPECT_FALSE(canonicallyEquivalent("Café", "café"));
}

TEST(Text, GraphemeCount)
{
    struct Case {
        std::string text;
        std::size_t expected;
    };
    // Counts are of perceived characters, not bytes or code points: four regional indicators pair
    // up into two flags. CR LF is one unit only in that order, so \r\r\n\n\r splits into CR, CR
    // LF, LF and CR, which makes 4.
    const Case cases[] = {
        { "", 0 },
        { "abc", 3 },
        { "cafe\xcc\x81", 4 },
        { "🇩🇪🇫🇷", 2 },
        { "👍🏽", 1 },
        { "👨‍👩‍👧", 1 },
        { "\r\n", 1 },
        { "a\r\n\r\nb", 4 },
        { "\r\r\n\n\r", 4 },
        { "tab\there", 8 },
        { "한국어", 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(graphemeCount(c.text), c.expected);
    }
}

TEST(Text, InvalidUtf8ReadsAsReplacementCharacters)
{
    for (const auto& text : kInvalid) {
        // PrintToString escapes unprintable bytes, so the trace stays readable for ill-formed
        // text.
        SCOPED_TRACE(::testing::PrintToString(text));
        std::string normalized = nfc(text);
        // Normalizing rewrites the bad bytes, yet the result must still equal its source. This
        // holds only if both functions replace bad bytes in the same way.
        EXPECT_TRUE(canonicallyEquivalent(text, normalized));
        EXPECT_GE(graphemeCount(text), 1u);
        EXPECT_EQ(localizedStandardCompare(text, text), std::weak_ordering::equivalent);
        EXPECT_TRUE(localizedStandardCompare(text, "zzz") != 0);
        EXPECT_FALSE(localizedCaseInsensitiveContains(text, "q"));
    }
    EXPECT_EQ(nfc("\x80"), "\xef\xbf\xbd");
    // The literals are split because a hex escape swallows every hex digit that follows, and b is
    // one of them.
    EXPECT_EQ(nfc("a\xff" "b"), "a\xef\xbf\xbd" "b");
    EXPECT_TRUE(localizedCaseInsensitiveContains("ABC\xff", "abc"));
}

TEST(Text, ComparesFromManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    // Each thread counts in its own element and the vector is never resized, so no lock is needed.
    // The totals are read after all threads have joined.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i) {
                std::string a = "file" + std::to_string(i);
                std::string b = "FILE" + std::to_string(i + 1);
                // The number decides before case does, so the result is less for every i, also
                // where the digit count grows, as in file9 against FILE10.
                if (!(localizedStandardCompare(a, b) < 0))
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}
