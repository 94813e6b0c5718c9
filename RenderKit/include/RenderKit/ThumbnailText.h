#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The first lines of a markdown file reduced for a thumbnail: a title, then lines with their
// kinds, markdown punctuation removed.
struct ThumbnailText {
    enum class Kind { text, heading, code };

    // Bytes read from the head of a file.
    static constexpr size_t headLength = 16384;

    std::optional<std::string> title;
    std::vector<std::string> lines;
    // The kind of a line by its index in `lines`; a line without an entry is plain text.
    std::map<int, Kind> kinds;

    // Reads at most headLength bytes from the start of a regular file and parses them. Throws
    // FileError when the file cannot be opened or read, or is not a regular file (a FIFO or a
    // device is refused at once, never waited on).
    static ThumbnailText read(const std::filesystem::path& file, int lineLimit);
    // Never fails: the bytes are decoded as a whole file is (a byte-order mark, else UTF-8, else
    // Windows-1252), without a character cut off at their end.
    static ThumbnailText parse(std::string_view bytes, int lineLimit);
    // One line without its markdown punctuation; `line` is valid UTF-8 (parse makes it so).
    static std::string plainText(std::string_view line);

    friend bool operator==(const ThumbnailText&, const ThumbnailText&) = default;
};

}
