#pragma once

#include <RenderKit/SharedText.h>

#include <filesystem>
#include <optional>
#include <string>

namespace ostrel {

// What the reader presents: the whole text (front matter included), an identity that tells
// versions of one document from different documents, and the file the text came from (images
// with relative paths are resolved beside it). Its copies share one text.
struct ReaderDocument {
    SharedText markdown;
    std::optional<std::string> identity;
    std::optional<std::filesystem::path> fileURL;

    friend bool operator==(const ReaderDocument&, const ReaderDocument&) = default;
};

}
