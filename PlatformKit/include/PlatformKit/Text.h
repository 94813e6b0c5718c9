#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

// Locale-aware text helpers over ICU. Strings are UTF-8. Invalid UTF-8 never fails: each
// ill-formed sequence is read as U+FFFD REPLACEMENT CHARACTER, and functions that return text
// return it with those replacements made.
namespace ostrel {

// The order a file browser shows names in, in the current locale (ICU's default locale, from
// LANG/LC_ALL; the POSIX locale uses the root order): letter case and character width are
// ignored and runs of digits compare by value ("file2" < "file10", "a" before "B"). Strings
// that are otherwise equal are still put in a fixed order (lowercase before uppercase, narrow
// before wide), so the result is `equivalent` only for canonically equivalent strings and a
// sort by it gives the same order every time.
std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b);

// A byte string whose order (unsigned, as std::string compares) is localizedStandardCompare's:
// made once per text, it lets a long list be sorted and re-sorted without ICU work.
std::string localizedStandardSortKey(std::string_view text);

// For std::sort and friends.
struct LocalizedStandardLess {
    bool operator()(std::string_view a, std::string_view b) const { return localizedStandardCompare(a, b) < 0; }
};

// Whether `needle` occurs in `haystack` ignoring letter case (full Unicode case folding, so
// "STRASSE" is found in "Straße") but not accents; canonically equivalent spellings match.
// An empty needle is never contained.
bool localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle);

// Unicode Normalization Form C.
std::string nfc(std::string_view text);

// Whether the two strings are the same text in Unicode's sense ("é" precomposed or as "e" plus
// a combining accent).
bool canonicallyEquivalent(std::string_view a, std::string_view b);

// The number of user-perceived characters (extended grapheme clusters): a flag, an emoji with
// skin tone, or a letter with combining marks each count once.
std::size_t graphemeCount(std::string_view text);

}
