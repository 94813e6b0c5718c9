#pragma once

#include <RenderKit/ThumbnailDrawing.h>
#include <RenderKit/ThumbnailText.h>

#include <filesystem>

namespace ostrel {

// The thumbnail of one markdown file: its text, read once, and the size of the page to draw.
struct ThumbnailReply {
    ThumbnailText text;
    ThumbnailDrawing::Size contextSize;

    // Draws the page at the origin of the context's clip box, fitted to the box.
    bool draw(cairo_t* context) const;
};

class ThumbnailProvider {
public:
    static constexpr int lineLimit = 24;

    // Reads the head of the file (ThumbnailText::headLength bytes at most). Throws FileError when
    // the file cannot be opened or read or is not a regular file.
    static ThumbnailReply provideThumbnail(const std::filesystem::path& file, ThumbnailDrawing::Size maximumSize);

    // Draws the thumbnail of `file` into a PNG of at most size x size pixels. Throws FileError for
    // the input, and for an output that cannot be written.
    static void writePNG(const std::filesystem::path& file, int size, const std::filesystem::path& output);
};

}
