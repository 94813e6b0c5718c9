#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ostrel {

// The preview of one markdown file: the standalone page and how it is presented.
struct PreviewReply {
    std::string page;
    // The file name with its extension.
    std::string title;
    int width = 860;
    int height = 1100;
};

// Reads the file, makes a fresh ScriptRenderer and builds the quick-look page; logs the sizes and
// the time taken. Throws FileError when the file cannot be read and ScriptRenderer::Failure when
// the renderer cannot be made or rendering fails; nothing is logged then.
PreviewReply providePreview(const std::filesystem::path& file);

// Receives the page in pieces, in order.
using PreviewSink = std::function<void(std::string_view piece)>;

// As providePreview, but hands the page to `sink` piece by piece as it is made instead of holding
// it whole, and returns its size in bytes. Nothing reaches the sink when reading or rendering fails.
size_t writePreview(const std::filesystem::path& file, const PreviewSink& sink);

}
