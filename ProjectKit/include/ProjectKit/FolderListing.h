#pragma once

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace ostrel {

// The markdown files of a folder, as the library lists a watched folder and the missing-file
// search walks folders.
struct FolderListing {
    static const std::set<std::string>& markdownExtensions();
    static const std::set<std::string>& textExtensions();
    // Compared with a folder's name exactly.
    static const std::set<std::string>& skippedFolderNames();
    static constexpr std::size_t limit = 2000;
    // Folders deeper than this below the listed one are not entered.
    static constexpr std::size_t depthLimit = 256;

    // Relative paths ("/"-separated) of the regular files below `folder` whose lower-cased
    // extension is a markdown one (or a text one when asked), sorted as a file browser sorts
    // names. Hidden entries and the skipped folders are passed over; symbolic links are neither
    // listed nor followed. Collects at most `limit` files, the first found. An unreadable
    // folder lists as empty; never fails. Any thread.
    static std::vector<std::string> markdownFiles(const std::filesystem::path& folder, bool includingText);

    struct Scan {
        std::vector<std::string> files;
        // Folders that exist but could not be read, relative to the listed one ("" for the
        // listed folder itself), in the order met. What lies below them is not known: their
        // files may be there all the same.
        std::vector<std::string> unreadable;
    };
    // As markdownFiles(), also saying which folders could not be read.
    static Scan scan(const std::filesystem::path& folder, bool includingText);

    FolderListing() = delete;
};

}
