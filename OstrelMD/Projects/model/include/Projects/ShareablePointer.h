#pragma once

#include <LibraryBrowser/MenuItem.h>
#include <PlatformKit/Uuid.h>
#include <ProjectKit/FileLocation.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class AppModel;

// A library document handed out through Share (Copy, Email…): its resolved place, and the
// content when it is already in memory (a GitHub file), which is shared instead of the file.
struct ShareablePointer {
    FileLocation location;
    std::optional<std::vector<std::uint8_t>> bytes;

    // The bytes to share, unchanged: `bytes` when present, else the file read under its scope.
    // Blocks; call it off the main thread. Throws the scope's or the read's error.
    std::vector<std::uint8_t> exportData() const;
    const std::string& suggestedName() const { return location.displayName; }

    friend bool operator==(const ShareablePointer&, const ShareablePointer&) = default;
};

// A document of the list known only by its pointer; resolved when the data is asked for.
struct PointerShare {
    Uuid pointer;
    std::string name;

    // Main thread: the pointer's place through the model's store. Throws what the store throws
    // (unknown pointer, missing file). The suggested name stays `name`.
    ShareablePointer resolve(AppModel& model) const;
};

// The file the new-file command saves: one line feed.
struct NewMarkdownFile {
    static constexpr const char* defaultName = "Untitled";
    static std::string contents() { return "\n"; }
    // Writes the contents to `path`, replacing what is there. Throws FileError.
    static void write(const std::filesystem::path& path);
};

// The markdown content type when the system knows it, else plain text.
const std::string& markdownContentType();

}

namespace ostrel {

// Share… is a small menu here: "Copy" puts the document on the clipboard (as a file and as its
// content), "Email…" hands it to the mail program as an attachment.
struct ShareCommands {
    static std::vector<MenuItem> menu(std::function<void()> copy, std::function<void()> email);
    // The file to attach: the document's own file, or for content held in memory a file of that
    // content named after the document in `folder` (made when missing). Throws FileError.
    static std::filesystem::path attachment(const ShareablePointer& document, const std::filesystem::path& folder);
    // The mail program's command, run with an argument vector (never a shell).
    static std::vector<std::string> emailArguments(const std::filesystem::path& attachment);
};

}
