#include "ThumbnailPNG.h"

#include <PlatformKit/FileError.h>

#include <png.h>
#include <zlib.h>

#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ostrel {

namespace {

// Cairo keeps premultiplied native-endian ARGB; PNG wants straight RGBA bytes.
void unpremultiply(const unsigned char* source, int width, unsigned char* row)
{
    for (int x = 0; x < width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, source + 4 * x, 4);
        unsigned alpha = pixel >> 24;
        unsigned red = (pixel >> 16) & 0xff;
        unsigned green = (pixel >> 8) & 0xff;
        unsigned blue = pixel & 0xff;
        if (alpha != 0 && alpha != 255) {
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
        const unsigned char* source = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            if (source[4 * x + (std::endian::native == std::endian::little ? 3 : 0)] != 0xff)
                return false;
        }
    }
    return true;
}

// libpng reports errors by longjmp: nothing with a destructor may live in this frame.
bool writeRows(std::FILE* file, const unsigned char* data, int stride, int width, int height, bool withAlpha,
    unsigned char* row)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
        withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
        PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = data + static_cast<std::ptrdiff_t>(y) * stride;
        if (withAlpha)
            unpremultiply(source, width, row);
        else
            opaqueRow(source, width, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}

void writeThumbnailPNG(cairo_surface_t* surface, const std::filesystem::path& output)
{
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        throw FileError(FileErrorCode::writeUnknown, output);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 4);
    std::FILE* file = std::fopen(output.c_str(), "wb");
    if (!file)
        throw FileError(FileErrorCode::writeUnknown, output);
    int stride = cairo_image_surface_get_stride(surface);
    bool written = writeRows(file, data, stride, width, height, !opaque(data, stride, width, height), row.data());
    if (std::fclose(file) != 0 || !written)
        throw FileError(FileErrorCode::writeUnknown, output);
}

}
