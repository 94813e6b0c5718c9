#pragma once

#include <AppModel/LibraryDocument.h>
#include <MovedAndMissing/MissingFolder.h>

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The one-line location of a listed document: plain text, a link that shows the file in the
// file manager, or for a missing document a link that relinks it from its last folder.
// The texts are computed against a home folder so tests can give their own.
struct PathLink {
    enum class Form { plain, reveal, relink };

    // Plain without a path or for a GitHub file; relink for a missing pointer (a missing file
    // inside a watched folder is revealed); reveal otherwise.
    static Form form(const LibraryDocument& document);
    // The folder of the path with "~" for the home folder, else the document's location.
    static std::string locationText(const LibraryDocument& document, std::string_view home);
    // The tooltip of the plain form: the path when there is one, else the location.
    static std::string plainHelp(const LibraryDocument& document);

    // Reveal form.
    static std::string revealHelp(std::string_view path);
    static std::string revealAccessibleName(std::string_view folderText);

    // Relink form: the folder counts as gone only once the lookup said so.
    static bool folderGone(const std::optional<MissingFolder>& folder);
    static std::string relinkIcon(const std::optional<MissingFolder>& folder);
    static std::string relinkHelp(const std::optional<MissingFolder>& folder, std::string_view folderText);
    static std::string relinkAccessibleName(const std::optional<MissingFolder>& folder, std::string_view folderText);
    // "Its folder, ~/Notes, is gone too.", as the missing view and the Locate sheet say it.
    static std::string folderGoneLine(const MissingFolder& folder, std::string_view home);
};

}
