#pragma once

#include <cairo.h>

#include <filesystem>

namespace ostrel {

// Writes an ARGB32 image surface as a PNG, tuned for thumbnails: fast compression of unfiltered
// rows. A page of text is mostly long runs of one colour, which deflate packs well as they are;
// trying every filter on every row at the default level cost more than drawing the page, and even
// one fixed filter made both the work and the file larger. A picture without a see-through pixel
// (a page drawn to its edges) is written without alpha: a quarter less to pack. Throws FileError
// when the file cannot be written.
void writeThumbnailPNG(cairo_surface_t* surface, const std::filesystem::path& output);

}
