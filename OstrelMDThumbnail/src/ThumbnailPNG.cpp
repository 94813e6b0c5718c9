/*
 * Encodes a cairo ARGB32 image surface as a PNG and writes it to a file. The surface is first
 * searched for a pixel that is not opaque, which decides between three and four bytes a pixel;
 * scanlines() then converts the rows, and encode() compresses them in one go and wraps them in
 * chunks. The file is complete in memory before the output is opened, so a failed encoding leaves
 * an existing file untouched. Failures reach the caller as FileError.
 */
#include "ThumbnailPNG.h"

#include <PlatformKit/FileError.h>

#include <libdeflate.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

namespace {

// libdeflate's fastest level already packs a page of text smaller than zlib's.
constexpr int compressionLevel = 1;

// Cairo keeps premultiplied native-endian ARGB; PNG wants straight RGBA bytes.
void unpremultiply(const unsigned char* source, int width, unsigned char* row)
{
    for (int x = 0; x < width; ++x) {
        std::uint32_t pixel;
        // Copying the four bytes reads the pixel in native order without demanding an aligned
        // pointer.
        std::memcpy(&pixel, source + 4 * x, 4);
        unsigned alpha = pixel >> 24;
        unsigned red = (pixel >> 16) & 0xff;
        unsigned green = (pixel >> 8) & 0xff;
        unsigned blue = pixel & 0xff;
        // Alpha 0 would divide by zero, and at 255 the colours are already straight.
        if (alpha != 0 && alpha != 255) {
            // Adding half of alpha rounds to nearest: red 64 at alpha 128 gives (16320 + 64) / 128
            // = 128. A premultiplied colour is no larger than its alpha, so the result stays
            // within 255.
            red = (red * 255 + alpha / 2) / alpha;
            green = (green * 255 + alpha / 2) / alpha;
            blue = (blue * 255 + alpha / 2) / alpha;
        }
        row[4 * x] = static_cast<unsigned char>(red);
        row[4 * x + 1] = static_cast<unsigned char>(green);
        row[4 * x + 2] = static_cast<unsigned char>(blue);
        row[4 * x + 3] = static_cast<unsigned char>(alpha);
    }
}

// For surfaces opaque() has approved: with every alpha at 255 the colours need no division and the
// alpha is dropped. The casts keep the low byte of each shifted value.
void opaqueRow(const unsigned char* source, int width, unsigned char* row)
{
    for (int x = 0; x < width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, source + 4 * x, 4);
        row[3 * x] = static_cast<unsigned char>(pixel >> 16);
        row[3 * x + 1] = static_cast<unsigned char>(pixel >> 8);
        row[3 * x + 2] = static_cast<unsigned char>(pixel);
    }
}

bool opaque(const unsigned char* data, int stride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        // Rows lie stride bytes apart, which can be more than four times the width. Widening y
        // first keeps the product from overflowing an int in a tall image.
        const unsigned char* source = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            // Alpha is the top byte of the native-endian pixel: the last in memory on a
            // little-endian machine, the first on a big-endian one.
            if (source[4 * x + (std::endian::native == std::endian::little ? 3 : 0)] != 0xff)
                return false;
        }
    }
    return true;
}

// Buffers that are written in full before they are read: not cleared first.
using Buffer = std::unique_ptr<unsigned char[]>;

// Plain new leaves the bytes unset, where std::make_unique would clear them.
Buffer uninitialized(size_t size) { return Buffer(new unsigned char[size]); }

// The rows as PNG stores them: each behind its filter byte (none).
Buffer scanlines(const unsigned char* data, int stride, int width, int height, size_t rowBytes, bool withAlpha)
{
    auto rows = uninitialized(rowBytes * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        unsigned char* row = rows.get() + rowBytes * static_cast<size_t>(y);
        const unsigned char* source = data + static_cast<std::ptrdiff_t>(y) * stride;
        row[0] = 0;
        if (withAlpha)
            unpremultiply(source, width, row + 1);
        else
            opaqueRow(source, width, row + 1);
    }
    return rows;
}

// PNG stores its numbers with the highest byte first: 800, or 0x320, becomes the bytes 00 00 03
// 20.
void appendBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xff);
}

void appendChunk(std::string& out, const char type[4], const unsigned char* data, size_t size)
{
    // The length counts the data alone, while the checksum below covers the type and the data but
    // not the length.
    appendBigEndian(out, static_cast<std::uint32_t>(size));
    // An offset, not a pointer, because the appends that follow may move the string's storage.
    size_t typeAt = out.size();
    out.append(type, 4);
    out.append(reinterpret_cast<const char*>(data), size);
    appendBigEndian(out, libdeflate_crc32(0, out.data() + typeAt, 4 + size));
}

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// The whole file; none when the compressor cannot be made.
std::optional<std::string> encode(const unsigned char* data, int stride, int width, int height, bool withAlpha)
{
    // The extra byte is the filter byte: a row of 3 pixels takes 13 bytes with alpha and 10
    // without.
    size_t rowBytes = 1 + static_cast<size_t>(width) * (withAlpha ? 4 : 3);
    size_t size = rowBytes * static_cast<size_t>(height);
    auto rows = scanlines(data, stride, width, height, rowBytes, withAlpha);
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(compressionLevel));
    if (!compressor)
        return std::nullopt;
    // The most the compressed data can take, so the call below has room whatever the picture
    // holds.
    size_t bound = libdeflate_zlib_compress_bound(compressor.get(), size);
    auto packed = uninitialized(bound);
    size_t packedSize = libdeflate_zlib_compress(compressor.get(), rows.get(), size, packed.get(), bound);
    if (packedSize == 0)
        return std::nullopt;

    std::string file("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    // Eight bits a sample; colour type; deflate, no filter choice, no interlacing.
    header += static_cast<char>(8);
    header += static_cast<char>(withAlpha ? 6 : 2);
    header.append(3, '\0');
    appendChunk(file, "IHDR", reinterpret_cast<const unsigned char*>(header.data()), header.size());
    appendChunk(file, "IDAT", packed.get(), packedSize);
    appendChunk(file, "IEND", nullptr, 0);
    return file;
}

}

void writeThumbnailPNG(cairo_surface_t* surface, const std::filesystem::path& output)
{
    // Cairo may still hold back drawing; the pixels may be read directly only after a flush.
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Data is null when this is not an image surface or it has been finished; other formats lay
    // out their pixels differently from what the row functions read.
    if (!data || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        throw FileError(FileErrorCode::writeUnknown, output);
    int stride = cairo_image_surface_get_stride(surface);
    auto bytes = encode(data, stride, width, height, !opaque(data, stride, width, height));
    if (!bytes)
        throw FileError(FileErrorCode::writeUnknown, output);
    std::FILE* file = std::fopen(output.c_str(), "wb");
    if (!file)
        throw FileError(FileErrorCode::writeUnknown, output);
    bool written = std::fwrite(bytes->data(), 1, bytes->size(), file) == bytes->size();
    // Closing comes first in the condition so that it happens after a short write too. It can
    // itself fail, as buffered bytes may reach the disk only then.
    if (std::fclose(file) != 0 || !written)
        throw FileError(FileErrorCode::writeUnknown, output);
}

}
