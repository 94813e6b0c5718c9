/*
 * Builds the exception's text once, at construction, from an error code, the path concerned and an
 * optional detail in parentheses. Where a message names the item, it uses the last path component.
 */
#include <FileAccessKit/FileAccessError.h>

namespace ostrel {

namespace {

std::string describe(FileAccessErrorCode code, const std::filesystem::path& path)
{
    // A path ending in a slash has an empty filename, so "/media/disk/" is shown whole.
    std::string name = path.filename().string();
    if (name.empty())
        name = path.string();
    switch (code) {
    case FileAccessErrorCode::notABookmark:
        return "Bookmarks: the data is not a bookmark.";
    case FileAccessErrorCode::unsupportedBookmarkVersion:
        return "Bookmarks: the bookmark was made by a newer version.";
    case FileAccessErrorCode::volumeNotMounted:
        return "Bookmarks: the volume of \"" + name + "\" is not mounted.";
    case FileAccessErrorCode::itemNotFound:
        return "Bookmarks: \"" + name + "\" could not be found.";
    case FileAccessErrorCode::trashUnavailable:
        return "Trash: \"" + name + "\" can't be moved to the Trash.";
    case FileAccessErrorCode::notInTrash:
        return "Trash: \"" + name + "\" is not in the Trash.";
    case FileAccessErrorCode::trashInfoUnreadable:
        return "Trash: the original location of \"" + name + "\" is unknown.";
    case FileAccessErrorCode::destinationExists:
        return "Trash: an item named \"" + name + "\" already exists in the original location.";
    }
    return "FileAccessKit: \"" + name + "\"";
}

}

// The text is built from m_path because path has already been moved from; this needs m_path
// declared before m_message.
FileAccessError::FileAccessError(FileAccessErrorCode code, std::filesystem::path path, std::string detail)
    : m_code(code)
    , m_path(std::move(path))
    , m_message(describe(code, m_path))
{
    if (!detail.empty())
        m_message += " (" + detail + ")";
}

}
