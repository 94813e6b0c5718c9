#pragma once

#include <LibraryBrowser/ThumbnailCache.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

namespace ostrel {

// The background half of loading a card picture: reads the file's head and draws the page.
// Safe on any thread; touches no model state.
class ThumbnailDrawer {
public:
    static constexpr int width = 360;
    static constexpr int height = 461;
    static constexpr int lineLimit = 24;

    struct Drawn {
        std::optional<FileTime> modified;
        std::shared_ptr<const ThumbnailImage> image;
    };
    struct Unchanged { };
    struct Failed { };
    using Outcome = std::variant<Drawn, Unchanged, Failed>;

    // `Unchanged` when the file's modification time equals `knownModified` (nothing is read);
    // `Failed` when the file cannot be read or the bitmap cannot be made.
    static Outcome draw(const std::filesystem::path& file, const std::optional<FileTime>& knownModified);

    // `picture` filtered down to fit `width` by `height` pixels at its own aspect ratio, for a
    // card that shows it that small: the screen then holds a copy of the size it shows rather
    // than of the whole page. The picture itself when it fits already; none when no bitmap can
    // be made.
    static std::shared_ptr<const ThumbnailImage> fitted(std::shared_ptr<const ThumbnailImage> picture, int width, int height);
};

}
