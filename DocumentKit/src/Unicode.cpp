/*
 * Keeps a cheap path for ASCII input and leaves other text to ICU or PlatformKit. Decoding,
 * lower-casing and comparing first test for bytes below 0x80, where the answer needs no Unicode
 * tables. The helpers share no state, and the view that dropFirstCharacter returns points into the
 * caller's text.
 */
#include "UnicodePrivate.h"

#include <PlatformKit/Text.h>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace ostrel::documentText {

namespace {

bool isASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}

std::string decodeUTF8Lossy(std::span<const unsigned char> bytes)
{
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (isASCII(view))
        return std::string(view);
    std::string result;
    icu::UnicodeString::fromUTF8(icu::StringPiece(view.data(), int32_t(view.size()))).toUTF8String(result);
    return result;
}

std::string lowercased(std::string_view text)
{
    if (isASCII(text)) {
        std::string result(text);
        std::transform(result.begin(), result.end(), result.begin(),
            [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
        return result;
    }
    std::string result;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(result);
    return result;
}

std::string nfc(std::string_view text) { return ostrel::nfc(text); }

std::string_view dropFirstCharacter(std::string_view text)
{
    if (text.empty())
        return text;
    // An ASCII byte is a whole character only if no combining mark can follow, so the next byte
    // must be ASCII too. "e" followed by U+0301 (65 CC 81) goes to ICU, as does CR LF, which is
    // one grapheme cluster.
    if (static_cast<unsigned char>(text[0]) < 0x80 && (text.size() == 1 || static_cast<unsigned char>(text[1]) < 0x80)
        && !(text[0] == '\r' && text.size() > 1 && text[1] == '\n'))
        return text.substr(1);
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) {
        utext_close(utext);
        return text.substr(1);
    }
    characters->setText(utext, status);
    // For UTF-8 opened as UText, ICU counts boundaries in bytes, so the result fits substr
    // directly: 3 for 65 CC 81.
    int32_t next = characters->following(0);
    utext_close(utext);
    if (U_FAILURE(status) || next == icu::BreakIterator::DONE)
        return {};
    return text.substr(std::size_t(next));
}

bool isWhitespace(char32_t codePoint) { return u_isUWhiteSpace(UChar32(codePoint)); }

bool canonicallyEquivalent(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    // Both must be ASCII to decide here: U+212A normalises to plain "K", so a non-ASCII text can
    // equal an ASCII one.
    if (isASCII(a) && isASCII(b))
        return false;
    return ostrel::canonicallyEquivalent(a, b);
}

}
