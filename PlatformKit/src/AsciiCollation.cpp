#include "AsciiCollation.h"

#include <unicode/coll.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace ostrel::text {

namespace {

// ICU splits longer digit runs into several numbers; such names take ICU's keys.
constexpr std::size_t kLongestNumber = 200;

constexpr char kLevelSeparator = '\x01';
// Above the separator, so a shorter key sorts first as ICU's do.
constexpr std::uint8_t kFirstRank = 3;

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool printable(unsigned char c)
{
    return c >= 0x20 && c < 0x7F;
}

// Whether the collator has its own rules for any ASCII character or a sequence starting with one.
bool tailorsAscii(const icu::Collator& collator)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::UnicodeSet> tailored(collator.getTailoredSet(status));
    if (U_FAILURE(status) || !tailored)
        return true;
    if (tailored->containsSome(0, 0x7F))
        return true;
    icu::UnicodeSetIterator each(*tailored);
    while (each.nextRange()) {
        if (each.isString() && !each.getString().isEmpty() && each.getString().charAt(0) < 0x80)
            return true;
    }
    return false;
}

// The collator's key of `text` compared up to `strength` (ICU keys order as unsigned bytes).
class LevelKeys {
public:
    explicit LevelKeys(const icu::Collator& collator)
        : m_collator(collator.clone())
    {
    }
    bool valid() const { return m_collator != nullptr; }

    std::optional<std::string> key(UColAttributeValue strength, const std::string& text)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_collator->setAttribute(UCOL_STRENGTH, strength, status);
        if (U_FAILURE(status))
            return std::nullopt;
        std::string key(512, '\0');
        auto unicode = icu::UnicodeString::fromUTF8(text);
        int32_t length = m_collator->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
        if (length <= 0 || length > static_cast<int32_t>(key.size()))
            return std::nullopt;
        key.resize(static_cast<std::size_t>(length));
        return key;
    }

private:
    std::unique_ptr<icu::Collator> m_collator;
};

}

std::optional<AsciiCollation> AsciiCollation::from(const icu::Collator& collator)
{
    UErrorCode status = U_ZERO_ERROR;
    const bool plainLevels = collator.getAttribute(UCOL_STRENGTH, status) == UCOL_IDENTICAL
        && collator.getAttribute(UCOL_NUMERIC_COLLATION, status) == UCOL_ON
        && collator.getAttribute(UCOL_CASE_FIRST, status) == UCOL_OFF
        && collator.getAttribute(UCOL_CASE_LEVEL, status) == UCOL_OFF
        && collator.getAttribute(UCOL_ALTERNATE_HANDLING, status) == UCOL_NON_IGNORABLE;
    if (U_FAILURE(status) || !plainLevels || tailorsAscii(collator))
        return std::nullopt;
    LevelKeys keys(collator);
    if (!keys.valid())
        return std::nullopt;

    // Every number sorts between these two; no other character may fall between them.
    auto lowestNumber = keys.key(UCOL_PRIMARY, "0");
    auto highestNumber = keys.key(UCOL_PRIMARY, std::string(kLongestNumber, '9'));
    if (!lowestNumber || !highestNumber)
        return std::nullopt;

    struct Character {
        unsigned char c;
        std::string secondary;
        std::string tertiary;
    };
    // Characters by their base weight; numbers take the place of the lowest one.
    std::map<std::string, std::vector<Character>> byBase;
    byBase[*lowestNumber];
    for (unsigned char c = 0x20; c < 0x7F; ++c) {
        if (isDigit(c))
            continue;
        std::string text(1, static_cast<char>(c));
        auto primary = keys.key(UCOL_PRIMARY, text);
        auto secondary = keys.key(UCOL_SECONDARY, text);
        auto tertiary = keys.key(UCOL_TERTIARY, text);
        // An ignorable character has nothing before the level separator.
        if (!primary || !secondary || !tertiary || primary->size() < 2 || primary->front() == kLevelSeparator)
            return std::nullopt;
        if (*primary >= *lowestNumber && *primary <= *highestNumber)
            return std::nullopt;
        byBase[*primary].push_back({ c, std::move(*secondary), std::move(*tertiary) });
    }

    AsciiCollation collation;
    std::uint8_t rank = kFirstRank;
    for (auto& [primary, characters] : byBase) {
        if (primary == *lowestNumber) {
            if (!characters.empty())
                return std::nullopt;
            collation.m_digits = rank;
            for (unsigned char c = '0'; c <= '9'; ++c) {
                collation.m_base[c] = rank;
                collation.m_case[c] = kFirstRank;
            }
            ++rank;
            continue;
        }
        // Characters sharing a base weight must differ in case alone, each in its own way.
        std::sort(characters.begin(), characters.end(), [](const auto& a, const auto& b) { return a.tertiary < b.tertiary; });
        for (std::size_t i = 0; i < characters.size(); ++i) {
            if (characters[i].secondary != characters.front().secondary)
                return std::nullopt;
            if (i > 0 && characters[i].tertiary == characters[i - 1].tertiary)
                return std::nullopt;
            collation.m_base[characters[i].c] = rank;
            collation.m_case[characters[i].c] = static_cast<std::uint8_t>(kFirstRank + i);
        }
        ++rank;
    }
    return collation;
}

bool AsciiCollation::appendKey(std::string_view text, std::string& key) const
{
    const std::size_t start = key.size();
    auto fail = [&] {
        key.resize(start);
        return false;
    };
    // Base weights: a run of digits is its value, as the length of its significant digits and
    // the digits themselves.
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!printable(c))
            return fail();
        if (!isDigit(c)) {
            key += static_cast<char>(m_base[c]);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isDigit(static_cast<unsigned char>(text[end])))
            ++end;
        std::size_t first = i;
        while (first < end && text[first] == '0')
            ++first;
        if (end - first > kLongestNumber)
            return fail();
        key += static_cast<char>(m_digits);
        key += static_cast<char>(end - first);
        key.append(text.substr(first, end - first));
        i = end;
    }
    key += kLevelSeparator;
    // Case, one weight per base weight; compared only between texts with equal base weights.
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        key += static_cast<char>(m_case[c]);
        if (!isDigit(c)) {
            ++i;
            continue;
        }
        while (i < text.size() && isDigit(static_cast<unsigned char>(text[i])))
            ++i;
    }
    key += kLevelSeparator;
    // Last, the code points: for ASCII its bytes.
    key.append(text);
    return true;
}

}
