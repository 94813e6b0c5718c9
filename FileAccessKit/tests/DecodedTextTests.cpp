/*
 * Checks how bytes of unknown encoding become UTF-8 text. The table pins down the order of the
 * steps: a byte order mark decides first, then the bytes are tried as UTF-8, and what fails both
 * is read as Windows-1252, which has a character for each byte. Two further tests take their
 * expected text from the iconv program instead of a table, so they need it on the search path. The
 * last one checks the names that stand for the encodings.
 */
#include <FileAccessKit/DecodedText.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

namespace ostrel {
namespace {

using Encoding = DecodedText::Encoding;

// What iconv makes of `bytes` read as `encoding`, in UTF-8; empty when iconv rejects them.
std::optional<std::string> iconvToUtf8(const std::string& bytes, const char* encoding)
{
    // The bytes go through a file because g_spawn_sync, without a flag to inherit it, connects the
    // child's standard input to /dev/null.
    testing::TemporaryFolder folder;
    auto input = folder.write("input", bytes);
    std::string from = encoding;
    std::string file = input.string();
    // The argument list ends with a null pointer, and its entries point into `from` and `file`,
    // which therefore have to live until the call returns.
    const char* argv[] = { "iconv", "-f", from.c_str(), "-t", "UTF-8", file.c_str(), nullptr };
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &out, nullptr, &status,
        &error);
    std::optional<std::string> result;
    // Two outcomes end in an empty result: iconv could not be started, or it ran and exited with
    // an error. `out` is turned into a string only after success, since it may still be null
    // otherwise.
    if (ran && g_spawn_check_wait_status(status, nullptr)) {
        // g_spawn_sync does not report the length of stdout, so run iconv on NUL-free inputs only.
        result = std::string(out);
    }
    g_free(out);
    if (error)
        g_error_free(error);
    return result;
}

TEST(DecodedText, followsTheDecodingSteps)
{
    struct Case {
        const char* name;
        // Inputs that contain a NUL are built with an explicit length, since a bare literal would
        // end at the NUL. Some literals are split in two, as in "\xFF" "b", because a hex escape
        // would otherwise take the following letter as one more digit.
        std::string bytes;
        std::string text;
        Encoding encoding;
        // True only where the mark was accepted as one: FF FE 3D D8 begins like UTF-16 but ends in
        // half a surrogate pair, so its first two bytes become ordinary characters and this is
        // false.
        bool mark;
    };
    // Two of the rejected forms would decode under a lax UTF-8 reader: C0 AF spells "/" in two
    // bytes instead of one, and ED A0 80 spells the surrogate U+D800. Strict UTF-8 allows neither,
    // so they come out as two and three Windows-1252 characters.
    const Case cases[] = {
        { "empty", "", "", Encoding::utf8, false },
        { "utf-8 mark alone", "\xEF\xBB\xBF", "", Encoding::utf8, true },
        { "utf-8 mark then text", "\xEF\xBB\xBFhi", "hi", Encoding::utf8, true },
        { "utf-8 mark then invalid bytes are repaired", "\xEF\xBB\xBF" "a\xFF" "b", "a\xEF\xBF\xBD" "b",
            Encoding::utf8, true },
        { "half a mark is windows-1252", "\xEF\xBB", "\xC3\xAF\xC2\xBB", Encoding::windows1252, false },
        { "utf-16le with mark", std::string("\xFF\xFE" "a\0", 4), "a", Encoding::utf16LittleEndian, true },
        { "utf-16be with mark", std::string("\xFE\xFF\0a", 4), "a", Encoding::utf16BigEndian, true },
        { "utf-16le mark alone", "\xFF\xFE", "", Encoding::utf16LittleEndian, true },
        { "utf-16le surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80",
            Encoding::utf16LittleEndian, true },
        // An unpaired surrogate is not UTF-16; the whole data, mark included, goes on to the later steps.
        { "utf-16le unpaired surrogate", std::string("\xFF\xFE\x3D\xD8", 4), "\xC3\xBF\xC3\xBE=\xC3\x98",
            Encoding::windows1252, false },
        { "utf-16be odd length", std::string("\xFE\xFF\0", 3), std::string("\xC3\xBE\xC3\xBF\0", 5),
            Encoding::windows1252, false },
        { "utf-16 without a mark is read as utf-8", std::string("a\0b\0", 4), std::string("a\0b\0", 4),
            Encoding::utf8, false },
        { "ascii", "# Title\n", "# Title\n", Encoding::utf8, false },
        { "utf-8", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC", Encoding::utf8, false },
        { "lone e9 is windows-1252", "\xE9", "\xC3\xA9", Encoding::windows1252, false },
        { "windows-1252 punctuation", "\x93quoted\x94 \x80", "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC",
            Encoding::windows1252, false },
        { "undefined windows-1252 byte is a c1 control", "\xE9\x81", "\xC3\xA9\xC2\x81",
            Encoding::windows1252, false },
        { "overlong utf-8 is not utf-8", "\xC0\xAF", "\xC3\x80\xC2\xAF", Encoding::windows1252, false },
        { "encoded surrogate is not utf-8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", Encoding::windows1252,
            false },
        // Every byte has a Windows-1252 character, so no text that is not UTF-8 is repaired.
        { "valid utf-8 then an undefined byte", "\xF0\x9F\x98\x81\x8D",
            "\xC3\xB0\xC5\xB8\xCB\x9C\xC2\x81\xC2\x8D", Encoding::windows1252, false },
        { "undefined byte then a truncated sequence", "\x8D\xE2\x82", "\xC2\x8D\xC3\xA2\xE2\x80\x9A",
            Encoding::windows1252, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto decoded = DecodedText::decode(testCase.bytes);
        EXPECT_EQ(decoded.text(), testCase.text);
        EXPECT_EQ(decoded.encoding(), testCase.encoding);
        EXPECT_EQ(decoded.hasByteOrderMark(), testCase.mark);
        // Decoding in place gives the same; the bytes are taken over only when they are the text.
        std::string bytes = testCase.bytes;
        EXPECT_EQ(DecodedText::decodeInPlace(bytes), decoded);
        // With a mark to cut off or another encoding to convert, the text differs from the bytes
        // and the caller keeps them: EF BB BF "hi" stays five bytes long, while "# Title\n" is
        // handed over and leaves an empty string.
        const bool taken = testCase.encoding == Encoding::utf8 && !testCase.mark;
        EXPECT_EQ(bytes, taken ? std::string() : testCase.bytes);
    }
}

TEST(DecodedText, windows1252AgreesWithIconvOnEveryByte)
{
    const std::string undefinedBytes = "\x81\x8D\x8F\x90\x9D";
    // A leading 0x80 cannot begin a UTF-8 character, so the whole string is sure to be read as
    // Windows-1252.
    std::string definedBytes = "\x80";
    // The loop starts at 1 because iconvToUtf8 would cut its result at a NUL. Of the 255 values,
    // 250 are appended.
    for (int byte = 1; byte < 256; ++byte) {
        if (undefinedBytes.find(char(byte)) == std::string::npos)
            definedBytes += char(byte);
    }
    auto expected = iconvToUtf8(definedBytes, "CP1252");
    ASSERT_TRUE(expected);
    auto decoded = DecodedText::decode(definedBytes);
    EXPECT_EQ(decoded.text(), *expected);
    EXPECT_EQ(decoded.encoding(), Encoding::windows1252);

    // iconv leaves these five undefined; they read as the C1 controls of the same value, as web
    // browsers read them.
    for (char byte : undefinedBytes) {
        SCOPED_TRACE(int(std::uint8_t(byte)));
        std::string bytes = std::string("\x80") + byte;
        EXPECT_FALSE(iconvToUtf8(bytes, "CP1252"));
        auto decoded = DecodedText::decode(bytes);
        // The euro sign for 0x80 comes first. For U+0080 to U+00BF the UTF-8 form is C2 followed
        // by the value itself, so 0x81 becomes C2 81.
        EXPECT_EQ(decoded.text(), std::string("\xE2\x82\xAC\xC2") + byte);
        EXPECT_EQ(decoded.encoding(), Encoding::windows1252);
        EXPECT_FALSE(decoded.hasByteOrderMark());
    }
}

TEST(DecodedText, utf16AgreesWithIconv)
{
    // The fixed seed makes a failing round come up again on the next run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> kind(0, 3);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::u32string codePoints;
        for (int i = 0; i < 200; ++i) {
            // The four ranges give characters of one, two, three and four bytes in UTF-8: a to z,
            // U+00A0 to U+079F, U+3000 to U+7FFF and U+10000 to U+1FFFE. They leave out NUL, which
            // iconvToUtf8 cannot carry, and the surrogates, which are not characters.
            const char32_t bases[] = { U'a', 0xA0, 0x3000, 0x10000 };
            const unsigned spans[] = { 26, 0x700, 0x5000, 0xFFFF };
            int which = kind(random);
            codePoints.push_back(bases[which] + random() % spans[which]);
        }
        std::string little = "\xFF\xFE", big = "\xFE\xFF";
        auto put = [&](char16_t unit) {
            little += char(unit & 0xFF);
            little += char(unit >> 8);
            big += char(unit >> 8);
            big += char(unit & 0xFF);
        };
        for (char32_t codePoint : codePoints) {
            if (codePoint >= 0x10000) {
                // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its
                // lower ten, 0x200, give DE00.
                put(char16_t(0xD800 + ((codePoint - 0x10000) >> 10)));
                put(char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
            } else {
                put(char16_t(codePoint));
            }
        }
        // The mark is cut off for iconv, which keeps it as a character when the byte order is
        // named. The decoder gets it, as nothing else tells it the bytes are UTF-16.
        auto expectedLittle = iconvToUtf8(little.substr(2), "UTF-16LE");
        auto expectedBig = iconvToUtf8(big.substr(2), "UTF-16BE");
        ASSERT_TRUE(expectedLittle && expectedBig);
        EXPECT_EQ(DecodedText::decode(little).text(), *expectedLittle);
        EXPECT_EQ(DecodedText::decode(little).encoding(), Encoding::utf16LittleEndian);
        EXPECT_EQ(DecodedText::decode(big).text(), *expectedBig);
        EXPECT_EQ(DecodedText::decode(big).encoding(), Encoding::utf16BigEndian);
    }
}

TEST(DecodedText, encodingRawValuesRoundTripExactly)
{
    struct Case {
        const char* raw;
        std::optional<Encoding> encoding;
    };
    const Case cases[] = {
        { "utf8", Encoding::utf8 },
        { "utf16LittleEndian", Encoding::utf16LittleEndian },
        { "utf16BigEndian", Encoding::utf16BigEndian },
        { "windows1252", Encoding::windows1252 },
        { "UTF8", std::nullopt },
        { "Windows1252", std::nullopt },
        { "", std::nullopt },
        { "utf-8", std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.raw);
        EXPECT_EQ(encodingFromRawValue(testCase.raw), testCase.encoding);
        // The rejected names have no encoding to turn back into a name. They show that case and
        // hyphens count.
        if (testCase.encoding) {
            EXPECT_EQ(rawValue(*testCase.encoding), testCase.raw);
        }
    }
}

}
}
