#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GFile GFile;
typedef struct _GListModel GListModel;

namespace ostrel {

// One thing handed to a reader window: opened from outside, dropped, or picked in the file
// chooser. Told apart once, where it comes in, by asking the file system.
struct OpenItem {
    enum class Kind {
        file, // a local address that is not a folder (it may not exist)
        folder, // a local address of a folder on disk
        other, // anything else: web addresses and other schemes, whatever their path ends with
    };

    Kind kind = Kind::other;
    // The address as it was received.
    std::string uri;
    // The local path of a file or folder; empty for `other`.
    std::filesystem::path path;

    friend bool operator==(const OpenItem&, const OpenItem&) = default;
};

// The most items one delivery hands over; the rest are dropped (each file may open a window).
inline constexpr std::size_t kMaxOpenItems = 256;

// Classifies one address. A "file:" address with a local path is a folder when that path is a
// folder on disk (symbolic links followed), a file otherwise; a plain absolute path is taken as
// a local address. Never fails.
OpenItem classifyOpenItem(std::string_view uri);

// Classifies each address in order, at most kMaxOpenItems of them.
std::vector<OpenItem> classifyOpenItems(std::span<const std::string> uris);

// The addresses of files as the toolkit hands them over (an application's "open", a file
// chooser's list of GFile), at most kMaxOpenItems of them.
std::vector<std::string> openItemURIs(GFile* const* files, int count);
std::vector<std::string> openItemURIs(GListModel* files);

}
