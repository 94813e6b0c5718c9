#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel {

// The pixel size a PNG, JPEG or GIF states in its own header, read without decoding the
// picture. None for other formats and for headers that are cut short or damaged.
struct PictureSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    static std::optional<PictureSize> png(std::string_view bytes);
    static std::optional<PictureSize> jpeg(std::string_view bytes);
    static std::optional<PictureSize> gif(std::string_view bytes);
    // By the MIME type, lower-cased: image/png, image/jpeg or image/gif.
    static std::optional<PictureSize> of(std::string_view bytes, std::string_view mimeType);

    friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

}
