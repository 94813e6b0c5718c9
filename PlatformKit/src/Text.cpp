#include <PlatformKit/Text.h>
#include <PlatformKit/SortKeys.h>

#include "AsciiCollation.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace ostrel {

namespace {

icu::UnicodeString fromUtf8(std::string_view text)
{
    // fromUTF8 replaces every ill-formed sequence with U+FFFD.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

icu::Locale collationLocale()
{
    // ICU maps the C/POSIX locale to en_US_POSIX, whose collation orders ASCII by code point
    // with case as a primary difference. File names want the ordinary order there too.
    const icu::Locale& locale = icu::Locale::getDefault();
    if (std::strcmp(locale.getName(), "en_US_POSIX") == 0 || std::strcmp(locale.getLanguage(), "c") == 0)
        return icu::Locale::getRoot();
    return locale;
}

std::unique_ptr<icu::Collator> makeStandardCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(collationLocale(), status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (U_FAILURE(status) || !collator)
        return nullptr;
    // Collation compares level by level over the whole string: base letters and digits first,
    // then accents, then case and width, then code points. Case and width therefore only
    // decide between strings that are otherwise equal, which is the forced ordering we want.
    collator->setAttribute(UCOL_STRENGTH, UCOL_IDENTICAL, status);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    return U_SUCCESS(status) ? std::move(collator) : nullptr;
}

// Collators are not to be shared between threads while in use; one per thread.
icu::Collator* standardCollator()
{
    thread_local std::unique_ptr<icu::Collator> collator = makeStandardCollator();
    return collator.get();
}

// Read off this thread's collator once; none when it orders ASCII in its own way.
const text::AsciiCollation* asciiCollation()
{
    thread_local std::optional<text::AsciiCollation> collation = [] {
        icu::Collator* collator = standardCollator();
        return collator ? text::AsciiCollation::from(*collator) : std::nullopt;
    }();
    return collation ? &*collation : nullptr;
}

const icu::Normalizer2* nfcNormalizer()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

// Strict UTF-8 (no surrogates, no overlong forms), short enough for ICU's lengths.
bool wellFormedUtf8(std::string_view text)
{
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t index = 0;
    while (index < length) {
        if (bytes[index] < 0x80) {
            ++index;
            continue;
        }
        UChar32 scalar;
        U8_NEXT(bytes, index, length, scalar);
        if (scalar < 0)
            return false;
    }
    return true;
}

icu::UnicodeString normalized(const icu::UnicodeString& text)
{
    const icu::Normalizer2* normalizer = nfcNormalizer();
    if (!normalizer)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = normalizer->normalize(text, status);
    return U_SUCCESS(status) ? result : text;
}

std::weak_ordering fromInt(int value)
{
    if (value < 0)
        return std::weak_ordering::less;
    if (value > 0)
        return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

}

std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b)
{
    icu::UnicodeString left = fromUtf8(a);
    icu::UnicodeString right = fromUtf8(b);
    if (icu::Collator* collator = standardCollator()) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult result = collator->compare(left, right, status);
        if (U_SUCCESS(status))
            return fromInt(result);
    }
    // Without a collator, fall back to code point order of the normalized text.
    return fromInt(normalized(left).compareCodePointOrder(normalized(right)));
}

std::string localizedStandardSortKey(std::string_view text)
{
    icu::UnicodeString unicode = fromUtf8(text);
    std::string key;
    if (icu::Collator* collator = standardCollator()) {
        key.resize(64);
        int32_t length = collator->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
        if (length > static_cast<int32_t>(key.size())) {
            key.resize(static_cast<std::size_t>(length));
            length = collator->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()), length);
        }
        // The key's terminating zero is left out; it sorts below every other byte anyway.
        key.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
        return key;
    }
    // Without a collator, code point order of the normalized text (UTF-8 keeps that order).
    normalized(unicode).toUTF8String(key);
    return key;
}

std::vector<std::string> localizedStandardSortKeys(const std::vector<std::string_view>& texts)
{
    std::vector<std::string> keys(texts.size());
    if (const auto* ascii = asciiCollation()) {
        std::size_t made = 0;
        while (made < texts.size() && ascii->appendKey(texts[made], keys[made]))
            ++made;
        if (made == texts.size())
            return keys;
    }
    // One name outside plain ASCII: ICU's keys for all, so that they compare with each other.
    for (std::size_t i = 0; i < texts.size(); ++i)
        keys[i] = localizedStandardSortKey(texts[i]);
    return keys;
}

bool localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle)
{
    if (needle.empty())
        return false;
    // Fold, then compose: folding can decompose ("ǰ"), and composing afterwards makes both
    // sides agree on one spelling of each accented letter.
    icu::UnicodeString foldedHaystack = normalized(normalized(fromUtf8(haystack)).foldCase(U_FOLD_CASE_DEFAULT));
    icu::UnicodeString foldedNeedle = normalized(normalized(fromUtf8(needle)).foldCase(U_FOLD_CASE_DEFAULT));
    if (foldedNeedle.isEmpty())
        return false;
    std::unique_ptr<icu::BreakIterator> characters;
    int32_t from = 0;
    while (true) {
        int32_t index = foldedHaystack.indexOf(foldedNeedle, from);
        if (index < 0)
            return false;
        // Only whole characters match: "e" is not found in an "é" that stayed "e" plus a
        // combining accent, nor "a" inside a letter with a vowel sign or an emoji sequence.
        if (!characters) {
            UErrorCode status = U_ZERO_ERROR;
            characters.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status) || !characters)
                return true;
            characters->setText(foldedHaystack);
        }
        int32_t end = index + foldedNeedle.length();
        if (characters->isBoundary(index) && characters->isBoundary(end))
            return true;
        from = index + 1;
    }
}

std::string nfc(std::string_view text)
{
    return toUtf8(normalized(fromUtf8(text)));
}

bool canonicallyEquivalent(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    // Two texts already composed are equivalent only when equal. Most texts are, and a long one is
    // then read in place: converting it whole, twice over, held four copies of a document at every save.
    if (const icu::Normalizer2* normalizer = nfcNormalizer(); normalizer && wellFormedUtf8(a) && wellFormedUtf8(b)) {
        UErrorCode status = U_ZERO_ERROR;
        const bool composed = normalizer->isNormalizedUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())), status)
            && normalizer->isNormalizedUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_SUCCESS(status) && composed)
            return false;
    }
    return normalized(fromUtf8(a)) == normalized(fromUtf8(b));
}

std::size_t graphemeCount(std::string_view text)
{
    if (text.empty())
        return 0;
    // ASCII breaks between every two characters but CR LF: the word count asks for every line of
    // a long document while it is typed in, and building an iterator for each was most of its time.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::size_t count = text.size();
        for (std::size_t at = 1; at < text.size(); ++at)
            count -= text[at - 1] == '\r' && text[at] == '\n' ? 1 : 0;
        return count;
    }
    icu::UnicodeString string = fromUtf8(text);
    // One iterator per thread, made once: making one reads the break rules anew each time.
    thread_local std::unique_ptr<icu::BreakIterator> characters;
    if (!characters) {
        UErrorCode status = U_ZERO_ERROR;
        characters.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            characters.reset();
    }
    if (!characters)
        return static_cast<std::size_t>(string.countChar32());
    icu::BreakIterator* iterator = characters.get();
    iterator->setText(string);
    std::size_t count = 0;
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

}
