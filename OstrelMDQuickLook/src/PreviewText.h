#pragma once

#include <filesystem>
#include <string>

namespace ostrel {

// The largest file the preview renders; the script engine needs many times the text's size.
constexpr size_t maximumPreviewBytes = 64u << 20;

// The decoded text of the file to preview, read whole through a coordinated read. Only regular
// files are read (a FIFO or device fails at once, never blocks).
// Throws FileError when the file cannot be opened or read, is not a regular file or is larger
// than maximumPreviewBytes.
std::string readPreviewText(const std::filesystem::path& file);

}
