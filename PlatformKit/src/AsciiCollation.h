#pragma once

#include <unicode/coll.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::text {

// Sort keys for printable-ASCII names that order exactly as the standard collator orders them,
// made without ICU: one byte per character from a table read off the collator once. Most file
// names are ASCII, and ICU's own keys cost far more than the sort they serve.
//
// The keys follow the collator's levels: base weights (a run of digits as its value), then
// case, then the bytes themselves. They are comparable only with each other, never with ICU's.
class AsciiCollation {
public:
    // None when the collator treats ASCII in a way a per-character table cannot follow:
    // contractions or tailorings of ASCII, upper case first, a case level, ignorable punctuation.
    static std::optional<AsciiCollation> from(const icu::Collator& collator);

    // Appends the key of `text` to `key`; false (with `key` as it was) for text holding anything
    // but printable ASCII, or a digit run too long for the table.
    bool appendKey(std::string_view text, std::string& key) const;

private:
    AsciiCollation() = default;

    // Per character: its rank among the base weights (0: not handled), and its rank among the
    // characters sharing that base weight ("a" before "A").
    std::array<std::uint8_t, 128> m_base {};
    std::array<std::uint8_t, 128> m_case {};
    // The base rank of every run of digits.
    std::uint8_t m_digits = 0;
};

}
