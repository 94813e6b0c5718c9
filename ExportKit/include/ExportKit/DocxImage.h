#pragma once

#include <DocumentKit/Bytes.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

// A picture handed to the Word export: an image the document uses or a rendered diagram.
struct DocxImage {
    Bytes data;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    std::string contentType; // a MIME type

    // "png", "jpeg" or "gif" for the types Word embeds; nothing for any other type.
    std::optional<std::string> fileExtension() const;
    bool operator==(const DocxImage&) const = default;
};

}
