#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostrel {

// The text of a file together with the form its bytes had, so that a save can write it back alike.
class DecodedText {
public:
    enum class Encoding {
        utf8,
        utf16LittleEndian,
        utf16BigEndian,
        windows1252,
    };

    // Decodes file bytes. Never fails: recognises a UTF-8 or UTF-16 byte-order mark, then tries strict
    // UTF-8, then Windows-1252, which takes every byte (the five bytes the code page leaves undefined
    // read as the C1 controls U+0081, U+008D, U+008F, U+0090 and U+009D). Pure; safe on any thread.
    static DecodedText decode(std::span<const std::uint8_t> bytes);
    static DecodedText decode(std::string_view bytes);
    // The same decoding, without a copy in the common case: when the bytes are UTF-8 without a
    // byte-order mark, the text takes their buffer over and `bytes` is left empty; otherwise
    // `bytes` stays as it is and the text is decoded from it. A large file is then held once.
    static DecodedText decodeInPlace(std::string& bytes);

    // The text in UTF-8, without the byte-order mark.
    const std::string& text() const& { return m_text; }
    std::string text() && { return std::move(m_text); }
    Encoding encoding() const { return m_encoding; }
    bool hasByteOrderMark() const { return m_hasByteOrderMark; }

    friend bool operator==(const DecodedText&, const DecodedText&) = default;

private:
    DecodedText(std::string text, Encoding encoding, bool hasByteOrderMark)
        : m_text(std::move(text))
        , m_encoding(encoding)
        , m_hasByteOrderMark(hasByteOrderMark)
    {
    }

    std::string m_text;
    Encoding m_encoding;
    bool m_hasByteOrderMark;
};

// The stored names of encodings: "utf8", "utf16LittleEndian", "utf16BigEndian", "windows1252".
std::string_view rawValue(DecodedText::Encoding encoding);
// The encoding whose stored name is exactly `raw` (case-sensitive); empty for any other string.
std::optional<DecodedText::Encoding> encodingFromRawValue(std::string_view raw);

}
