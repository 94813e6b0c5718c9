/*
 * Turns a notice into one line of text, and its kind into a raw value and back. The two kind
 * functions are inverses over the four kinds. The message without arguments passes the user's home
 * folder to the other overload, which does all the wording.
 */
#include <ProjectKit/Notice.h>

#include <PlatformKit/FileDisplayText.h>
#include <PlatformKit/XdgPaths.h>

namespace ostrel {

std::string_view rawValue(Notice::Kind kind)
{
    switch (kind) {
    case Notice::Kind::moved: return "moved";
    case Notice::Kind::inTrash: return "inTrash";
    case Notice::Kind::missing: return "missing";
    case Notice::Kind::folderGone: return "folderGone";
    }
    return "moved";
}

std::optional<Notice::Kind> noticeKindFromRawValue(std::string_view raw)
{
    for (auto kind : { Notice::Kind::moved, Notice::Kind::inTrash, Notice::Kind::missing, Notice::Kind::folderGone }) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

std::string Notice::message() const
{
    return message(XdgPaths::homeFolder().string());
}

std::string Notice::message(std::string_view home) const
{
    switch (kind) {
    case Kind::moved: {
        if (!newPath)
            return "Moved to a new place";
        std::string_view path = *newPath;
        // Trailing slashes go first, since the test below expects a separator right after the home
        // prefix.
        while (home.size() > 1 && home.ends_with('/'))
            home.remove_suffix(1);
        // With home "/home/u", the path "/home/u/a" is shortened to "~/a", but "/home/u2/a" stays
        // whole because the next character is not a slash.
        if (!home.empty() && home != "/" && path.starts_with(home)
            && (path.size() == home.size() || path[home.size()] == '/'))
            return "Moved to ~" + fileDisplayText(path.substr(home.size()));
        return "Moved to " + fileDisplayText(*newPath);
    }
    case Kind::inTrash: return "In the Trash";
    case Kind::missing: return "No longer found";
    case Kind::folderGone: {
        auto count = fileCount.value_or(0);
        return "Folder no longer found. It held " + std::to_string(count) + (count == 1 ? " file." : " files.");
    }
    }
    return {};
}

}
