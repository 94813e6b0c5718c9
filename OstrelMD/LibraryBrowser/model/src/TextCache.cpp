/*
 * Keeps sort keys and folded texts so that sorting and searching a long list does the ICU work for
 * a text once until the cache is emptied. contains() compares folded forms: needle() folds the
 * query one time, the haystack comes from m_folded, and a hit counts only on character boundaries.
 * trimmedQuery() stands apart and strips the query's ends.
 */
#include "TextCache.h"

#include <PlatformKit/Text.h>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstring>

namespace ostrel {

namespace {

// Both caches are dropped whole when they pass this many texts: a list of tens of thousands of
// rows fits, and memory stays bounded however many texts pass through.
constexpr std::size_t cacheLimit = 200'000;

icu::UnicodeString fromUtf8(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

icu::UnicodeString normalized(const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    // Without a normalizer the text is used as it stands, so a search still runs.
    if (U_FAILURE(status) || !normalizer)
        return text;
    icu::UnicodeString result = normalizer->normalize(text, status);
    return U_SUCCESS(status) ? result : text;
}

// Folding can undo the composed form, so the text is normalized again afterwards. Needle and
// haystack both pass through here and so compare alike.
icu::UnicodeString folded(std::string_view text)
{
    return normalized(normalized(fromUtf8(text)).foldCase(U_FOLD_CASE_DEFAULT));
}

bool isTrimmed(UChar32 character)
{
    return character == '\t' || u_charType(character) == U_SPACE_SEPARATOR;
}

}

TextCache::TextCache() = default;

TextCache::~TextCache() = default;

const std::string& TextCache::sortKey(std::string_view text)
{
    // Emptied before the insertion, so the entry returned is not among those dropped. References
    // handed out earlier die here, though further insertions alone leave them valid.
    if (m_keys.size() >= cacheLimit)
        m_keys.clear();
    auto [entry, added] = m_keys.try_emplace(std::string(text));
    if (!added)
        return entry->second;
    entry->second = localizedStandardSortKey(text);
    return entry->second;
}

TextCache::Needle TextCache::needle(std::string_view text) const
{
    Needle needle;
    if (!text.empty())
        needle.m_folded = folded(text);
    return needle;
}

bool TextCache::contains(std::string_view haystack, const Needle& needle)
{
    if (needle.empty())
        return false;
    if (m_folded.size() >= cacheLimit)
        m_folded.clear();
    auto [entry, added] = m_folded.try_emplace(std::string(haystack));
    if (added)
        entry->second = folded(haystack);
    const icu::UnicodeString& text = entry->second;
    int32_t from = 0;
    while (true) {
        int32_t index = text.indexOf(needle.m_folded, from);
        if (index < 0)
            return false;
        // Only whole characters match: "e" is not found inside an "e" with a combining accent.
        if (!m_characters) {
            UErrorCode status = U_ZERO_ERROR;
            m_characters.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            // With no break iterator, a plain substring hit is accepted.
            if (U_FAILURE(status) || !m_characters) {
                m_characters.reset();
                return true;
            }
        }
        m_characters->setText(text);
        int32_t end = index + needle.m_folded.length();
        if (m_characters->isBoundary(index) && m_characters->isBoundary(end))
            return true;
        // One UTF-16 unit further, so that a hit overlapping the rejected one is still found.
        from = index + 1;
    }
}

std::string trimmedQuery(std::string_view query)
{
    auto text = reinterpret_cast<const uint8_t*>(query.data());
    int32_t length = static_cast<int32_t>(query.size());
    int32_t start = 0;
    // Decoding whole characters keeps the cut out of the middle of a multi-byte space such as
    // U+00A0. For " a " start becomes 1 and end 2; a query of spaces alone ends with both equal
    // and gives an empty string.
    while (start < length) {
        int32_t next = start;
        UChar32 character;
        U8_NEXT(text, next, length, character);
        if (!isTrimmed(character))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 character;
        U8_PREV(text, start, previous, character);
        if (!isTrimmed(character))
            break;
        end = previous;
    }
    return std::string(query.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

}
