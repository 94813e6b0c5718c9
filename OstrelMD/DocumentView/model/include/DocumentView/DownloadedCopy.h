#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ostrel {

// A saved copy of the shown document: its bytes, written exactly as they are (no decoding, no
// change of encoding or line endings) to the file the user picks.
struct DownloadedCopy {
    std::vector<std::uint8_t> data;

    // The regular file's contents; anything else (a folder, a missing file) gives empty bytes.
    // Never throws.
    static DownloadedCopy read(const std::filesystem::path& path);
    // Writes `data` as the whole content of `path` (made or replaced, through a temporary file in
    // the same folder). Throws FileError when the file cannot be written.
    void write(const std::filesystem::path& path) const;

    // The content type given to the file chooser for the saved copy: markdown when the system's
    // shared MIME database knows it, else plain text. Worked out once. (A member, so it does not
    // clash with the share menu's free function of the same name in one program.)
    static const std::string& markdownContentType();
    // The same rule for a given answer to "is text/markdown known".
    static std::string markdownContentType(bool systemKnowsMarkdown);
};

}
