/*
 * Draws the text of a file as a picture and shrinks such pictures to fit a box, both with cairo.
 * draw() skips the work when the modification time equals the one already known, and answers
 * Drawn, Unchanged or Failed. fitted() works on a finished picture and leaves it as it is. Cairo
 * borrows the pixel buffers; each ThumbnailImage owns its own.
 */
#include <LibraryBrowser/ThumbnailDrawer.h>

#include <RenderKit/ThumbnailDrawing.h>
#include <RenderKit/ThumbnailText.h>

#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

namespace ostrel {

namespace {

std::optional<FileTime> modificationTime(const std::filesystem::path& file)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return std::nullopt;
    auto since = std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
    return FileTime(std::chrono::duration_cast<std::chrono::nanoseconds>(since));
}

}

ThumbnailDrawer::Outcome ThumbnailDrawer::draw(const std::filesystem::path& file, const std::optional<FileTime>& knownModified)
{
    // Read before the text: if the file is written in between, the older time is stored with the
    // picture and the next comparison finds a difference.
    auto modified = modificationTime(file);
    // Both times are needed: a file whose time can't be read is never reported as unchanged.
    if (knownModified && modified && *knownModified == *modified)
        return Unchanged {};

    ThumbnailText text;
    try {
        text = ThumbnailText::read(file, lineLimit);
    } catch (const std::exception&) {
        return Failed {};
    }

    // The page is drawn straight into the picture's own pixels: no second bitmap and no copy.
    auto image = std::make_shared<ThumbnailImage>();
    image->width = width;
    image->height = height;
    // Cairo sets the row length in bytes; the buffer is sized from it, and cairo refuses a stride
    // that does not suit it.
    image->stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    try {
        image->pixels = PixelBuffer(static_cast<std::size_t>(image->stride) * height);
    } catch (const std::bad_alloc&) {
        return Failed {};
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(image->pixels.data(), CAIRO_FORMAT_ARGB32, width, height, image->stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return Failed {};
    }
    cairo_t* context = cairo_create(surface);
    ThumbnailDrawing::draw(text, { 0, 0, width, height }, context);
    // A cairo context keeps its first error, so one check after the drawing covers the calls made
    // on it.
    bool drawn = cairo_status(context) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(context);
    // Finishing ends cairo's hold on the pixels, which live on in the image after the surface is
    // gone.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    if (!drawn)
        return Failed {};
    return Drawn { modified, std::move(image) };
}

std::shared_ptr<const ThumbnailImage> ThumbnailDrawer::fitted(std::shared_ptr<const ThumbnailImage> picture, int width, int height)
{
    if (!picture || picture->width <= 0 || picture->height <= 0 || width <= 0 || height <= 0)
        return picture;
    // The smaller ratio makes both sides fit: 400 by 500 into 200 by 200 gives min(0.5, 0.4) =
    // 0.4, so 160 by 200. Pictures are not enlarged.
    const double scale = std::min(static_cast<double>(width) / picture->width, static_cast<double>(height) / picture->height);
    if (scale >= 1)
        return picture;
    // A very narrow picture could round to 0; at least one pixel remains.
    const int fittedWidth = std::max(1, static_cast<int>(std::lround(picture->width * scale)));
    const int fittedHeight = std::max(1, static_cast<int>(std::lround(picture->height * scale)));

    auto image = std::make_shared<ThumbnailImage>();
    image->width = fittedWidth;
    image->height = fittedHeight;
    image->stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, fittedWidth);
    try {
        image->pixels = PixelBuffer(static_cast<std::size_t>(image->stride) * fittedHeight);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Cairo only reads the source; it wants a mutable pointer all the same.
    cairo_surface_t* source = cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(picture->pixels.data()),
        CAIRO_FORMAT_ARGB32, picture->width, picture->height, picture->stride);
    cairo_surface_t* target = cairo_image_surface_create_for_data(image->pixels.data(), CAIRO_FORMAT_ARGB32, fittedWidth, fittedHeight, image->stride);
    cairo_t* context = cairo_create(target);
    // Scaled by the rounded sizes rather than by scale, so the page covers the target exactly.
    cairo_scale(context, static_cast<double>(fittedWidth) / picture->width, static_cast<double>(fittedHeight) / picture->height);
    cairo_set_source_surface(context, source, 0, 0);
    // A filter that averages every source pixel: text shrunk this far would shimmer otherwise.
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_GOOD);
    // The filter reaches past the page's edge: padding keeps the edge pixels opaque.
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_paint(context);
    const bool drawn = cairo_status(context) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(context);
    cairo_surface_finish(target);
    cairo_surface_destroy(target);
    cairo_surface_finish(source);
    cairo_surface_destroy(source);
    if (!drawn)
        return nullptr;
    return image;
}

}
