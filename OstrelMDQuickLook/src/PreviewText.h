#pragma once

#include <filesystem>
#include <string>

namespace ostrel {

// The text of the file to preview. Only regular files are read (a FIFO or device fails at once,
// never blocks), at most maximumPreviewBytes of them.
// Throws FileError when the file cannot be opened or read, is not a regular file or is too large.
//
// FIXME: read through FileAccessKit's coordinated read and DecodedText once they are available;
// until then byte-order marks, UTF-8 and Windows-1252 are told apart here.
std::string readPreviewText(const std::filesystem::path& file);

constexpr size_t maximumPreviewBytes = 64u << 20;

}
