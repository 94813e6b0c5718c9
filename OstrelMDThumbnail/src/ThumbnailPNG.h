#pragma once

#include <cairo.h>

#include <filesystem>

namespace ostrel {

// Writes an ARGB32 image surface as a PNG, tuned for thumbnails: fast compression and one
// filter for every row, instead of trying every filter on every row at the default level (which
// cost more than drawing the page). Throws FileError when the file cannot be written.
void writeThumbnailPNG(cairo_surface_t* surface, const std::filesystem::path& output);

}
