#include "ThumbnailProvider.h"

#include "FontConfiguration.h"
#include "ThumbnailPNG.h"

#include <PlatformKit/FileError.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ostrel {

bool ThumbnailReply::draw(cairo_t* context) const
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(context, &x1, &y1, &x2, &y2);
    auto page = ThumbnailDrawing::pageSize({ x2 - x1, y2 - y1 });
    ThumbnailDrawing::draw(text, { x1, y1, page.width, page.height }, context);
    return true;
}

ThumbnailReply ThumbnailProvider::provideThumbnail(const std::filesystem::path& file, ThumbnailDrawing::Size maximumSize)
{
    auto text = ThumbnailText::read(file, lineLimit);
    return { std::move(text), ThumbnailDrawing::pageSize(maximumSize) };
}

void ThumbnailProvider::writePNG(const std::filesystem::path& file, int size, const std::filesystem::path& output)
{
    size = std::clamp(size, 1, 4096);
    auto reply = provideThumbnail(file, { static_cast<double>(size), static_cast<double>(size) });
    // Only a file that could be read costs the font configuration.
    loadFontConfiguration();
    int width = std::clamp(static_cast<int>(std::lround(reply.contextSize.width)), 1, size);
    int height = std::clamp(static_cast<int>(std::lround(reply.contextSize.height)), 1, size);

    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    cairo_t* context = cairo_create(surface.get());
    // The page is a fraction of a pixel off the whole picture (200 x 256 for 199.68 x 256): drawn
    // stretched by that fraction it covers every pixel, so no half-clear edge is left.
    cairo_scale(context, width / reply.contextSize.width, height / reply.contextSize.height);
    cairo_rectangle(context, 0, 0, reply.contextSize.width, reply.contextSize.height);
    cairo_clip(context);
    reply.draw(context);
    cairo_destroy(context);
    writeThumbnailPNG(surface.get(), output);
}

}
