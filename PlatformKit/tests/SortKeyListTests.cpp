/*
 * Checks that the sort keys made for a list of names put them in the same order as comparing the
 * names pairwise with the collator. The tests build a list of awkward names, switch ICU's default
 * locale, and on a fresh thread compare the sign of each key comparison with the sign of the
 * matching collator comparison. The last test goes one level lower and asks AsciiCollation itself
 * which collators it accepts and which names it can turn into keys.
 */
#include <PlatformKit/SortKeys.h>
#include <PlatformKit/Text.h>

#include "AsciiCollation.h"

#include <gtest/gtest.h>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel;

namespace {

// Three-way comparisons promise only a sign, so results are reduced before they are compared: 7
// gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

int sign(std::weak_ordering order)
{
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// File names as people write them: case, digit runs with leading zeros, long numbers, spaces and
// punctuation, prefixes of each other.
std::vector<std::string> asciiNames()
{
    // The runs of 40 sevens and 39 nines are too long for a 64-bit integer, and the longer one is
    // the larger number although its digits are smaller.
    std::vector<std::string> names = { "", "a", "A", "b", "B", "ab", "aB", "Ab", "a b", "a-b", "a_b", "a.b", "0", "00", "000",
        "1", "01", "001", "2", "10", "010", "9", "file2.md", "file10.md", "File2.md", "FILE10.md", "file02.md",
        "file 2.md", "file-2.md", "file2a.md", "file2A.md", "Note 12 b", "note 012 B", "ch", "Ch", "cz", "aa", "Aa",
        "i", "I", "y", "z", "~x", "(1)", "#1", "$5", "a1b2c3", "a01b02", "a1b02", "x" + std::string(40, '7'),
        "x" + std::string(39, '9'), "x0" + std::string(40, '7'), "chapter 1", "Chapter 1", "chapter 1 ", "README", "readme",
        "read me", "Read.Me" };
    const std::string alphabet = "aAbBcChHiIyYzZ00129 -_.,~()#";
    // The fixed seed yields the same names on each run, so a reported pair can be reproduced.
    std::mt19937 random(2024);
    for (int n = 0; n < 250; ++n) {
        std::string name;
        // Lengths run from 0 to 8, so empty and repeated names can occur, and their keys must
        // compare equal.
        const std::size_t length = random() % 9;
        for (std::size_t i = 0; i < length; ++i)
            name += alphabet[random() % alphabet.size()];
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> namesWithAccents()
{
    auto names = asciiNames();
    // Two literals are split before "ber" and "2" because a hex escape swallows all hex digits
    // that follow it.
    for (const char* name : { "r\xc3\xa9sum\xc3\xa9", "R\xc3\xa9sum\xc3\xa9", "resume", "caf\xc3\xa9", "cafe\xcc\x81", "cafe",
             "\xc3\x85ngstr\xc3\xb6m", "angstrom", "\xc3\xbc" "ber", "uber", "Zo\xc3\xab", "\xef\xbd\x86\xef\xbd\x89\xef\xbd\x8c\xef\xbd\x85" "2",
             "\xc4\xb1", "\xc3\x9f", "ss", "tab\there" })
        names.emplace_back(name);
    return names;
}

// Every pair of keys compares as the collator compares the names; the first difference is reported.
void expectCollatorOrder(const std::vector<std::string>& names)
{
    std::vector<std::string_view> views(names.begin(), names.end());
    auto keys = localizedStandardSortKeys(views);
    // The loops below index both lists with the same positions, so a short result has to stop
    // here.
    ASSERT_EQ(keys.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Starting at 0 rather than i + 1 covers both directions of a pair and each name against
        // itself.
        for (std::size_t j = 0; j < names.size(); ++j) {
            int expected = sign(localizedStandardCompare(names[i], names[j]));
            int made = sign(keys[i].compare(keys[j]));
            if (made != expected) {
                ADD_FAILURE() << '"' << names[i] << "\" vs \"" << names[j] << "\": keys " << made << ", collator " << expected;
                return;
            }
        }
    }
}

// Runs `body` on a new thread, whose collators are made for `locale`.
void inLocale(const char* locale, const std::function<void()>& body)
{
    // ICU's default locale belongs to the whole process, so it is put back once the thread has
    // been joined. The join also lets `body` capture the caller's locals by reference.
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(locale), status);
    std::thread(body).join();
    icu::Locale::setDefault(previous, status);
}

// The last test shows da_DK and cs_CZ getting no ASCII table; the order must hold for them all the
// same.
const char* const kLocales[] = { "en_US_POSIX", "en_US", "de_DE", "fr_FR", "sv_SE", "tr_TR", "da_DK", "cs_CZ", "ja_JP" };

std::unique_ptr<icu::Collator> standardLike(const char* locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale(locale), status));
    // Names that tie at the other levels are told apart by code point, as "file2" and "file02"
    // are.
    collator->setAttribute(UCOL_STRENGTH, UCOL_IDENTICAL, status);
    // Digit runs compare by value, so "file2.md" comes before "file10.md".
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    EXPECT_TRUE(U_SUCCESS(status));
    return collator;
}

}

TEST(SortKeyList, AsciiNamesOrderAsTheCollatorInEveryLocale)
{
    const auto names = asciiNames();
    for (const char* locale : kLocales) {
        SCOPED_TRACE(locale);
        inLocale(locale, [&] { expectCollatorOrder(names); });
    }
}

TEST(SortKeyList, ListsWithAccentsOrControlsOrderAsTheCollator)
{
    const auto names = namesWithAccents();
    for (const char* locale : { "en_US", "sv_SE" }) {
        SCOPED_TRACE(locale);
        inLocale(locale, [&] { expectCollatorOrder(names); });
    }
}

TEST(SortKeyList, ShortKeysAreMadeOnlyWhereTheTableFollowsTheCollator)
{
    struct Case {
        const char* locale;
        bool table;
    };
    // Danish puts upper case first; Czech sorts "ch" as one letter.
    const Case cases[] = { { "root", true }, { "en_US", true }, { "de_DE", true }, { "da_DK", false }, { "cs_CZ", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        auto collator = standardLike(c.locale);
        auto table = text::AsciiCollation::from(*collator);
        EXPECT_EQ(table.has_value(), c.table);
        if (!table)
            continue;
        std::string key;
        EXPECT_TRUE(table->appendKey("Note 12.md", key));
        EXPECT_FALSE(table->appendKey("Not\xc3\xa9", key));
        EXPECT_FALSE(table->appendKey("tab\there", key));
        // Leading zeros don't count towards the length limit: 201 ones are refused, while 300
        // zeros and a 1 are accepted.
        EXPECT_FALSE(table->appendKey("n" + std::string(201, '1'), key));
        EXPECT_TRUE(table->appendKey("n" + std::string(300, '0') + "1", key));
    }
}
