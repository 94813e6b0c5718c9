/*
 * Writes cairo surfaces with writeThumbnailPNG and reads them back through cairo to compare them
 * pixel by pixel. Small pictures cover translucent colours and the choice between RGB and RGBA,
 * and page-sized ones cover rows that pack well or badly. Where premultiplied colours have to be
 * converted, a byte may be off by one; where alpha is only full or zero, the match must be exact.
 * The last test checks that a failed write is reported by an exception.
 */
#include "ThumbnailPNG.h"

#include <PlatformKit/FileError.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

using namespace ostrel;
using ostrel::testing::TemporaryFolder;

namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Returns the pixel as one native-endian word, with alpha in the top byte and premultiplied red,
// green and blue below it. Rows are a stride apart, which may be more than 4 x width bytes. No
// bounds are checked, so x and y must lie inside the surface.
std::uint32_t pixelAt(cairo_surface_t* surface, int x, int y)
{
    // Drawing still pending in cairo must reach the memory before it is read directly.
    cairo_surface_flush(surface);
    std::uint32_t pixel;
    std::memcpy(&pixel, cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + 4 * x, 4);
    return pixel;
}

// The surface written as a thumbnail PNG and read back through cairo.
Surface writtenAndReadBack(cairo_surface_t* drawn)
{
    TemporaryFolder folder;
    auto file = folder / "t.png";
    writeThumbnailPNG(drawn, file);
    // The picture is decoded into memory here, before the folder is removed. A failed read gives a
    // surface in an error state and not a null pointer, so callers check its status first.
    return Surface(cairo_image_surface_create_from_png(file.c_str()), cairo_surface_destroy);
}

// The picture read back is the one drawn, opaque, translucent and clear pixels alike (within
// the rounding of premultiplied alpha).
TEST(ThumbnailPNG, ReadsBackAsDrawn)
{
    struct Case {
        double red, green, blue, alpha;
    };
    const Case cases[] = {
        { 1, 1, 1, 1 },
        { 0.1, 0.2, 0.3, 1 },
        { 0.8, 0.4, 0.2, 0.5 },
        { 0.3, 0.9, 0.6, 0.1 },
        { 0, 0, 0, 0 },
    };
    constexpr int kWidth = 7;
    // One row for each case, so the row number in a failure names the colour.
    Surface drawn(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, std::size(cases)), cairo_surface_destroy);
    cairo_t* context = cairo_create(drawn.get());
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const auto& c = cases[row];
        cairo_set_source_rgba(context, c.red, c.green, c.blue, c.alpha);
        cairo_rectangle(context, 0, static_cast<double>(row), kWidth, 1);
        cairo_fill(context);
    }
    cairo_destroy(context);

    Surface read = writtenAndReadBack(drawn.get());
    ASSERT_EQ(cairo_surface_status(read.get()), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(read.get()), kWidth);
    ASSERT_EQ(cairo_image_surface_get_height(read.get()), static_cast<int>(std::size(cases)));
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        SCOPED_TRACE(row);
        for (int x = 0; x < kWidth; ++x) {
            auto want = pixelAt(drawn.get(), x, row);
            auto got = pixelAt(read.get(), x, row);
            // Compares the four bytes one at a time. For example, red 102 at alpha 128 is stored
            // unpremultiplied as about 203, and 203 x 128 / 255 rounds to 102 again; other values
            // can land one beside.
            for (int shift = 0; shift < 32; shift += 8)
                EXPECT_LE(std::abs(static_cast<int>((want >> shift) & 0xff) - static_cast<int>((got >> shift) & 0xff)), 1);
        }
    }
}

// The colour type in the file's header: RGB (2) for a picture with no see-through pixel, RGBA (6)
// as soon as one pixel is not opaque, and every pixel reads back as drawn either way.
TEST(ThumbnailPNG, LeavesAlphaOutOnlyForAnOpaquePicture)
{
    struct Case {
        const char* name;
        double cornerAlpha;
        int colourType;
    };
    const Case cases[] = {
        { "opaque", 1, 2 },
        { "one translucent pixel", 0.5, 6 },
        { "one clear pixel", 0, 6 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Surface drawn(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 5, 3), cairo_surface_destroy);
        cairo_t* context = cairo_create(drawn.get());
        // With the default operator a translucent corner would blend into the white below it and
        // come out opaque. SOURCE replaces the pixel, alpha included.
        cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgb(context, 1, 1, 1);
        cairo_paint(context);
        cairo_set_source_rgb(context, 0.2, 0.4, 0.6);
        cairo_rectangle(context, 1, 1, 3, 1);
        cairo_fill(context);
        cairo_set_source_rgba(context, 0.9, 0.1, 0.1, c.cornerAlpha);
        // This is the last pixel of the 5 x 3 picture, so a search for see-through pixels that
        // stops early would miss it.
        cairo_rectangle(context, 4, 2, 1, 1);
        cairo_fill(context);
        cairo_destroy(context);

        TemporaryFolder folder;
        auto file = folder / "t.png";
        writeThumbnailPNG(drawn.get(), file);
        std::ifstream stream(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 25u);
        // The colour type follows 8 bytes of signature, 4 of chunk length, 4 of chunk name, 4 each
        // of width and height, and 1 of bit depth: offset 25. Hence the size check above.
        EXPECT_EQ(static_cast<int>(bytes[25]), c.colourType);
        Surface read(cairo_image_surface_create_from_png(file.c_str()), cairo_surface_destroy);
        ASSERT_EQ(cairo_surface_status(read.get()), CAIRO_STATUS_SUCCESS);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                auto want = pixelAt(drawn.get(), x, y);
                auto got = pixelAt(read.get(), x, y);
                for (int shift = 0; shift < 32; shift += 8)
                    EXPECT_LE(std::abs(static_cast<int>((want >> shift) & 0xff) - static_cast<int>((got >> shift) & 0xff)), 1)
                        << x << "," << y;
            }
        }
    }
}

// A whole page reads back exactly: one that packs to almost nothing, one of pixels that do not
// pack at all, and one half see-through.
TEST(ThumbnailPNG, APageReadsBackExactly)
{
    struct Case {
        const char* name;
        std::uint32_t (*pixel)(int x, int y);
    };
    // Alpha is 255 or 0 in all of these, and the clear pixels are zero throughout, so
    // premultiplying loses nothing and the comparison can be exact.
    const Case cases[] = {
        { "white", [](int, int) -> std::uint32_t { return 0xffffffff; } },
        { "noise", [](int x, int y) -> std::uint32_t {
             // A hash of the position: it looks random to the compressor but is the same on each
             // run. The shift by 8 leaves 24 bits for the colour and clears the top byte for the
             // alpha.
             std::uint32_t value = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
             value *= 2654435761u;
             return 0xff000000 | (value >> 8);
         } },
        { "half clear", [](int x, int) -> std::uint32_t { return x < 100 ? 0xff204060 : 0; } },
    };
    constexpr int kWidth = 200;
    constexpr int kHeight = 256;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Surface drawn(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight), cairo_surface_destroy);
        // Cairo needs a flush before its memory is written directly and mark_dirty afterwards;
        // otherwise it may work from what it held before.
        cairo_surface_flush(drawn.get());
        auto* data = cairo_image_surface_get_data(drawn.get());
        int stride = cairo_image_surface_get_stride(drawn.get());
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                std::uint32_t pixel = c.pixel(x, y);
                std::memcpy(data + y * stride + 4 * x, &pixel, 4);
            }
        }
        cairo_surface_mark_dirty(drawn.get());

        Surface read = writtenAndReadBack(drawn.get());
        ASSERT_EQ(cairo_surface_status(read.get()), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_image_surface_get_width(read.get()), kWidth);
        ASSERT_EQ(cairo_image_surface_get_height(read.get()), kHeight);
        // Counted and checked once, so a broken page gives one failure and not up to 51200.
        int different = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                different += pixelAt(drawn.get(), x, y) != pixelAt(read.get(), x, y);
        }
        EXPECT_EQ(different, 0);
    }
}

TEST(ThumbnailPNG, UnwritableOutputThrows)
{
    Surface drawn(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2), cairo_surface_destroy);
    TemporaryFolder folder;
    // The folder "missing" is never made, so the file cannot be created in it.
    EXPECT_THROW(writeThumbnailPNG(drawn.get(), folder / "missing" / "t.png"), FileError);
}

}
