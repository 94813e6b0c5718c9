#include <LibraryBrowser/ThumbnailDrawer.h>

#include <RenderKit/ThumbnailDrawing.h>
#include <RenderKit/ThumbnailText.h>

#include <cairo.h>
#include <sys/stat.h>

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
    auto modified = modificationTime(file);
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
    bool drawn = cairo_status(context) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(context);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    if (!drawn)
        return Failed {};
    return Drawn { modified, std::move(image) };
}

}
