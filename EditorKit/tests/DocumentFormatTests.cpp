/*
 * Checks how bytes become a DocumentFormat and how that format turns text back into bytes.
 * DecodedText::decode reads the bytes, a format built from the result keeps the encoding,
 * byte-order mark, line ending and final newline, and encode writes a text under it. The first
 * tests pin single steps with tables of literal bytes. Later ones join the steps, with iconv as an
 * independent reference and then with 20000 generated inputs, where the bytes must come back
 * unless decoding had to repair them.
 */
#include <EditorKit/DocumentFormat.h>

#include "TestSupport.h"

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using Encoding = DecodedText::Encoding;
using LineEnding = DocumentFormat::LineEnding;
using testing::stringOf;

TEST(DocumentFormatTest, DetectsLineEndings)
{
    // A carriage return counts only in front of a line feed. So "a\n\r" is plain lf, and because
    // its last character is not a line feed it does not end with a newline.
    struct Case {
        const char* text;
        LineEnding expected;
        bool endsWithNewline;
    } cases[] = {
        { "", LineEnding::none, false },
        { "abc", LineEnding::none, false },
        { "\r", LineEnding::none, false },
        { "a\r\rb\r", LineEnding::none, false },
        { "\n", LineEnding::lf, true },
        { "a\nb\n", LineEnding::lf, true },
        { "a\r\nb", LineEnding::crlf, false },
        { "a\r\n", LineEnding::crlf, true },
        { "a\r\nb\n", LineEnding::mixed, true },
        { "\na\r\n", LineEnding::mixed, true },
        { "a\n\r", LineEnding::lf, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DocumentFormat::detectLineEnding(c.text), c.expected);
        EXPECT_EQ(DocumentFormat::detectEndsWithNewline(c.text), c.endsWithNewline);
        auto decoded = DecodedText::decode(std::string_view(c.text));
        // The whole format is compared, so this also pins that the empty text and plain ASCII
        // decode as UTF-8 without a mark.
        EXPECT_EQ(DocumentFormat(decoded), DocumentFormat(Encoding::utf8, false, c.expected, c.endsWithNewline));
    }
}

TEST(DocumentFormatTest, LineEndingRawValuesAreExact)
{
    for (auto value : { LineEnding::lf, LineEnding::crlf, LineEnding::mixed, LineEnding::none })
        EXPECT_EQ(lineEndingFromRawValue(rawValue(value)), value);
    // Raw values match by exact case, and an unknown or empty one gives no value rather than a
    // default ending.
    EXPECT_FALSE(lineEndingFromRawValue("LF"));
    EXPECT_FALSE(lineEndingFromRawValue(""));
}

TEST(DocumentFormatTest, RestoresCarriageReturnsOnlyForCrlf)
{
    EXPECT_EQ(DocumentFormat::restoringCRLF(""), "");
    // The bare line feeds after a and d gain a carriage return. The pair after b is not doubled,
    // and the lone carriage return after c stays as it is.
    EXPECT_EQ(DocumentFormat::restoringCRLF("a\nb\r\nc\rd\n"), "a\r\nb\r\nc\rd\r\n");
    EXPECT_EQ(DocumentFormat::restoringCRLF("\n"), "\r\n");

    DocumentFormat crlf(Encoding::utf8, false, LineEnding::crlf, false);
    EXPECT_EQ(stringOf(crlf.encode("a\nb")), "a\r\nb");
    // Mixed endings have no single form to restore, so the text is written as it stands. The lf
    // format below likewise leaves a CRLF inside the text alone.
    DocumentFormat mixed(Encoding::utf8, false, LineEnding::mixed, true);
    EXPECT_EQ(stringOf(mixed.encode("a\r\nb\n")), "a\r\nb\n");
    DocumentFormat lf(Encoding::utf8, false, LineEnding::lf, false);
    EXPECT_EQ(stringOf(lf.encode("a\r\nb\nc")), "a\r\nb\nc");
}

TEST(DocumentFormatTest, ByteOrderMarks)
{
    struct Case {
        Encoding encoding;
        bool mark;
        const char* text;
        // A std::string with an explicit length, because UTF-16 bytes hold zeros at which a plain
        // literal would end. For U+1F600 the surrogates come from 0xF600: the upper ten bits give
        // D83D and the lower ten DE00, stored as 3D D8 00 DE in little-endian order. A mark is
        // written even for an empty text, but Windows-1252 has none, so the flag changes nothing
        // there.
        std::string expected;
    } cases[] = {
        { Encoding::utf8, true, "", "\xEF\xBB\xBF" },
        { Encoding::utf16LittleEndian, true, "", "\xFF\xFE" },
        { Encoding::utf16BigEndian, true, "", "\xFE\xFF" },
        { Encoding::windows1252, true, "a", "a" },
        { Encoding::utf16LittleEndian, false, "a", std::string("a\0", 2) },
        { Encoding::utf16BigEndian, true, "a", std::string("\xFE\xFF\0a", 4) },
        { Encoding::utf16LittleEndian, false, "\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE", 4) },
        { Encoding::utf16BigEndian, false, "\xF0\x9F\x98\x80", std::string("\xD8\x3D\xDE\x00", 4) },
        { Encoding::windows1252, false, "\xE2\x82\xAC", "\x80" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.encoding)) + " " + c.text);
        DocumentFormat format(c.encoding, c.mark, LineEnding::none, false);
        EXPECT_EQ(stringOf(format.encode(c.text)), c.expected);
    }
}

// A text said to encode as it stands gives exactly its own bytes.
TEST(DocumentFormatTest, EncodesAsItStandsOnlyWhenTheBytesAreTheText)
{
    struct Case {
        DocumentFormat format;
        std::string text;
        // False does not mean that the bytes differ: "a\n" in Windows-1252 and "a\r\n" under crlf
        // encode to themselves and still answer false. Only true is a promise, so only true is
        // checked against encode below.
        bool asItStands;
    } cases[] = {
        { DocumentFormat(Encoding::utf8, false, LineEnding::lf, true), "caf\xC3\xA9\n", true },
        { DocumentFormat(Encoding::utf8, false, LineEnding::mixed, true), "a\r\nb\n", true },
        { DocumentFormat(Encoding::utf8, false, LineEnding::none, false), "", true },
        { DocumentFormat(Encoding::utf8, true, LineEnding::lf, true), "a\n", false },
        { DocumentFormat(Encoding::utf8, false, LineEnding::crlf, true), "a\r\n", false },
        { DocumentFormat(Encoding::utf8, false, LineEnding::lf, true), "a\xFF\n", false },
        { DocumentFormat(Encoding::utf16LittleEndian, false, LineEnding::lf, true), "a\n", false },
        { DocumentFormat(Encoding::windows1252, false, LineEnding::lf, true), "a\n", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.format.encodesAsItStands(c.text), c.asItStands);
        if (c.asItStands) {
            EXPECT_EQ(stringOf(c.format.encode(c.text)), c.text);
        }
    }
}

TEST(DocumentFormatTest, TextOutsideWindows1252FailsWithoutBytes)
{
    DocumentFormat format(Encoding::windows1252, false, LineEnding::lf, false);
    // U+0080 has no byte of its own: 0x80 is the euro sign.
    for (const char* text : { "a \xE2\x86\x92 b", "\xC2\x80", "\xC2\x9E", "\xF0\x9F\x98\x80" }) {
        SCOPED_TRACE(text);
        try {
            (void)format.encode(text);
            // Reached only when encode returned instead of throwing. It does not end the test, so
            // the remaining texts are still tried.
            ADD_FAILURE() << "encoded";
        } catch (const DocumentFormat::EncodeError& error) {
            EXPECT_EQ(error, EditorError::unencodable(Encoding::windows1252));
            EXPECT_EQ(error.code(), EditorError::Code::unencodable);
        }
    }
}

// The bytes for each encoding and line ending agree with iconv's, and read back as the same text.
TEST(DocumentFormatTest, RoundTripsAgreeWithIconv)
{
    struct Case {
        Encoding encoding;
        const char* iconvName;
        bool mark;
        // Kept apart from the iconv output, since iconv writes no mark when the byte order is part
        // of the encoding's name.
        std::string_view bom;
    } encodings[] = {
        { Encoding::utf8, "UTF-8", false, "" },
        { Encoding::utf8, "UTF-8", true, "\xEF\xBB\xBF" },
        { Encoding::utf16LittleEndian, "UTF-16LE", true, "\xFF\xFE" },
        { Encoding::utf16BigEndian, "UTF-16BE", true, "\xFE\xFF" },
        { Encoding::windows1252, "WINDOWS-1252", false, "" },
    };
    const char* texts[] = {
        "# Titre\n\nCaf\xC3\xA9 \xE2\x82\xAC 5\n- \xE2\x80\x9Cquoted\xE2\x80\x9D\n",
        "line one\r\nline two\r\n",
        "mixed\r\nends\nhere",
        "",
    };
    const char* emoji = "smile \xF0\x9F\x98\x80\n";
    testing::TemporaryFolder folder;
    for (const auto& c : encodings) {
        // The first four texts fit every encoding here, with the euro sign and curly quotes
        // included. The fifth holds an emoji, which Windows-1252 lacks, so that pair is skipped.
        for (int index = 0; index < 5; ++index) {
            const char* text = index < 4 ? texts[index] : emoji;
            if (index == 4 && c.encoding == Encoding::windows1252)
                continue;
            SCOPED_TRACE(std::string(c.iconvName) + " text " + std::to_string(index));
            auto input = folder.write("in.txt", text);
            // Emptied for each pair, so a result left by the previous one cannot be mistaken for
            // this one's.
            auto output = folder.write("out.bin", "");
            ASSERT_TRUE(testing::runProgram(
                { "iconv", "-f", "UTF-8", "-t", c.iconvName, "-o", output.string(), input.string() }));
            auto expected = testing::readFile(output);
            // The last argument is false even for texts that end with a newline. The bytes must
            // agree all the same, so encode neither adds nor removes a final newline.
            DocumentFormat format(c.encoding, c.mark, DocumentFormat::detectLineEnding(text), false);
            auto bytes = format.encode(text);
            EXPECT_EQ(stringOf(bytes), std::string(c.bom) + expected);
            auto decoded = DecodedText::decode(bytes);
            EXPECT_EQ(decoded.text(), text);
            // Unmarked Windows-1252 bytes do not always show their encoding: the "line one" text
            // is pure ASCII and reads back as UTF-8. The text must match in every case, the
            // encoding only where a mark or UTF-8 itself settles it.
            if (c.mark || c.encoding == Encoding::utf8) {
                EXPECT_EQ(decoded.encoding(), c.encoding);
            }
        }
    }
}

// The five bytes the code page leaves undefined read as the C1 controls of the same value and are
// written back as those bytes, so such a file opens without U+FFFD and saves unchanged.
TEST(DocumentFormatTest, UndefinedWindows1252BytesRoundTrip)
{
    // 0xE9 followed by a space is not valid UTF-8, which makes the decoder fall back to
    // Windows-1252.
    const std::string bytes = "caf\xE9 \x81\x8D\x8F\x90\x9D \x80\r\n";
    auto decoded = DecodedText::decode(std::string_view(bytes));
    EXPECT_EQ(decoded.encoding(), Encoding::windows1252);
    // 0x81 becomes U+0081, which is C2 81 in UTF-8, whereas 0x80 has a meaning in the code page
    // and becomes the euro sign.
    EXPECT_EQ(decoded.text(), "caf\xC3\xA9 \xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D \xE2\x82\xAC\r\n");
    DocumentFormat format(decoded);
    EXPECT_EQ(stringOf(format.encode(decoded.text())), bytes);
    EXPECT_EQ(stringOf(format.encode("\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D")), "\x81\x8D\x8F\x90\x9D");
}

TEST(DocumentFormatTest, EncodingFollowsTheDetectedFormatOfDecodedBytes)
{
    struct Case {
        std::string bytes;
    } cases[] = {
        { "plain\n" },
        { "\xEF\xBB\xBFwith mark\r\n" },
        { std::string("\xFF\xFEh\0i\0\r\0\n\0", 10) },
        { "caf\xE9 \x80\r\n" },
        { "" },
    };
    for (const auto& c : cases) {
        auto decoded = DecodedText::decode(std::string_view(c.bytes));
        DocumentFormat format(decoded);
        EXPECT_EQ(stringOf(format.encode(decoded.text())), c.bytes);
    }
}

}
}

#include <random>

namespace ostrel {
namespace {

// The fuzzer's property over random bytes biased towards marks, line breaks and high bytes.
TEST(DocumentFormatTest, DecodeThenEncodeGivesTheBytesBack)
{
    // The pieces include a cut-off sequence, a surrogate written as UTF-8, and bytes that can form
    // lone surrogates after a UTF-16 mark. The zero byte needs the count constructor, as a "\0"
    // literal would give an empty string.
    const std::vector<std::string> pieces { "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF", "\r\n", "\n", "\r", "a", "\x80",
        "\x81", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3", "\xED\xA0\x80", std::string(1, '\0'), "\xD8", "\xDC" };
    // A fixed seed and plain remainders, not a library distribution, give the same inputs on every
    // run and platform.
    std::mt19937 random(99);
    for (int round = 0; round < 20000; ++round) {
        std::string input;
        int count = int(random() % 10);
        for (int i = 0; i < count; ++i)
            input += pieces[random() % pieces.size()];
        SCOPED_TRACE(::testing::PrintToString(input));
        auto decoded = DecodedText::decode(std::string_view(input));
        DocumentFormat format(decoded);
        // No piece holds 0xBD or 0xFD, which U+FFFD needs in UTF-8 and UTF-16, so one found here
        // comes from a repair and not from the input.
        const bool repaired = decoded.text().find("\xEF\xBF\xBD") != std::string::npos;
        std::vector<std::uint8_t> encoded;
        try {
            encoded = format.encode(decoded.text());
        } catch (const DocumentFormat::EncodeError&) {
            ASSERT_TRUE(repaired);
            continue;
        }
        // Holds for repaired texts too: their bytes may change, but reading them again must give
        // the same text.
        ASSERT_EQ(DecodedText::decode(encoded).text(), decoded.text());
        if (!repaired) {
            ASSERT_EQ(testing::stringOf(encoded), input);
        }
    }
}

}
}
