#pragma once

#include <EditorKit/EditorError.h>
#include <FileAccessKit/DecodedText.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// How a file's bytes were laid out when it was read, so that edited text goes back the same way.
// Texts are UTF-8 and are never normalised: line breaks stay as they were typed or read.
struct DocumentFormat {
    enum class LineEnding { lf, crlf, mixed, none };
    using EncodeError = EditorError;

    DecodedText::Encoding encoding = DecodedText::Encoding::utf8;
    bool hasByteOrderMark = false;
    LineEnding lineEnding = LineEnding::none;
    // The text's last scalar is a line feed (a final CR LF counts; a final lone CR does not).
    bool endsWithNewline = false;

    DocumentFormat() = default;
    DocumentFormat(DecodedText::Encoding encoding, bool hasByteOrderMark, LineEnding lineEnding, bool endsWithNewline)
        : encoding(encoding)
        , hasByteOrderMark(hasByteOrderMark)
        , lineEnding(lineEnding)
        , endsWithNewline(endsWithNewline)
    {
    }
    // The format of a freshly decoded file.
    explicit DocumentFormat(const DecodedText& decoded);

    // CR LF pairs against bare LFs; lone CRs are not counted.
    static LineEnding detectLineEnding(std::string_view text);
    static bool detectEndsWithNewline(std::string_view text);
    // A CR before every LF that lacks one.
    static std::string restoringCRLF(std::string_view text);

    // The bytes of `text` in this format: CR LF restored for `crlf`, then encoded, then the
    // byte-order mark (none for Windows-1252). A final newline is never added or removed.
    // Throws EncodeError (unencodable, with this encoding) when a character has no representation;
    // no bytes are produced then.
    std::vector<std::uint8_t> encode(std::string_view text) const;
    // Whether encode(text) gives the bytes of `text` as they stand: well-formed UTF-8 without a
    // byte-order mark or line ends to restore.
    bool encodesAsItStands(std::string_view text) const;

    friend bool operator==(const DocumentFormat&, const DocumentFormat&) = default;
};

std::string_view rawValue(DocumentFormat::LineEnding lineEnding);
// Case-sensitive; empty for any other string.
std::optional<DocumentFormat::LineEnding> lineEndingFromRawValue(std::string_view raw);

}
