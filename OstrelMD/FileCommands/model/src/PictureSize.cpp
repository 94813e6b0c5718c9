/*
 * Reads the pixel size of a PNG, JPEG or GIF from its header bytes without decoding the picture.
 * The MIME type selects the parser, and each parser checks its signature and bounds before it
 * reads a number. Anything malformed, cut short or without a positive size gives no result.
 */
#include <FileCommands/PictureSize.h>

#include <glib.h>

#include <string>

namespace ostrel {

namespace {

// The caller must have checked that four bytes follow. Going through unsigned char keeps bytes
// above 0x7F from being sign-extended; 00 00 01 00 gives 256.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

std::uint32_t bigEndian16(std::string_view bytes, std::size_t at)
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 8) | static_cast<unsigned char>(bytes[at + 1]);
}

std::uint32_t littleEndian16(std::string_view bytes, std::size_t at)
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8) | static_cast<unsigned char>(bytes[at]);
}

std::optional<PictureSize> positive(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return PictureSize { width, height };
}

}

std::optional<PictureSize> PictureSize::png(std::string_view bytes)
{
    // Signature, then the IHDR chunk: length 13, type, width, height, ...
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    // 33 bytes are the signature (8), length (4), type (4), data (13) and checksum (4), which also
    // covers the reads at 16 and 20.
    if (bytes.size() < 33 || bytes.substr(0, 8) != signature || bytes.substr(12, 4) != "IHDR" || bigEndian32(bytes, 8) != 13)
        return std::nullopt;
    std::uint32_t width = bigEndian32(bytes, 16);
    std::uint32_t height = bigEndian32(bytes, 20);
    // PNG allows sizes only up to 2^31 - 1.
    if (width > 0x7fffffff || height > 0x7fffffff)
        return std::nullopt;
    return positive(width, height);
}

std::optional<PictureSize> PictureSize::gif(std::string_view bytes)
{
    if (bytes.size() < 10 || (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a"))
        return std::nullopt;
    return positive(littleEndian16(bytes, 6), littleEndian16(bytes, 8));
}

std::optional<PictureSize> PictureSize::jpeg(std::string_view bytes)
{
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
        return std::nullopt;
    std::size_t at = 2;
    // Walk the segments up to a start-of-frame marker; every step moves forward.
    while (at + 4 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF)
            return std::nullopt;
        unsigned char marker = static_cast<unsigned char>(bytes[at + 1]);
        // A marker may be preceded by fill bytes of 0xFF, so step one byte and take this one as
        // the new prefix.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone, with no length field to skip by.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        // At the end of the image or the start of the scan data no frame header has been seen, so
        // the size stays unknown.
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt;
        std::uint32_t length = bigEndian16(bytes, at + 2);
        // The length counts its own two bytes, so a smaller value is malformed.
        if (length < 2)
            return std::nullopt;
        // C4, C8 and CC fall inside the range but are not frame headers.
        bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (length < 7 || at + 9 > bytes.size())
                return std::nullopt;
            // After the marker, length and one precision byte come the height at offset 5 and the
            // width at offset 7.
            return positive(bigEndian16(bytes, at + 7), bigEndian16(bytes, at + 5));
        }
        // An APP0 segment at 2 with length 16 leads on to 2 + 2 + 16 = 20.
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<PictureSize> PictureSize::of(std::string_view bytes, std::string_view mimeType)
{
    // Lowered first, so IMAGE/PNG is accepted too. The match is on the whole string.
    gchar* lowered = g_ascii_strdown(mimeType.data(), static_cast<gssize>(mimeType.size()));
    std::string type = lowered;
    g_free(lowered);
    if (type == "image/png")
        return png(bytes);
    if (type == "image/jpeg")
        return jpeg(bytes);
    if (type == "image/gif")
        return gif(bytes);
    return std::nullopt;
}

}
