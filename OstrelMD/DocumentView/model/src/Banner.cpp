/*
 * Decides which banner wins when two compete, and gives each kind its text and icon. Strength
 * ranks the kinds, and mayReplace compares the ranks of the shown banner and the new one.
 */
#include <DocumentView/Banner.h>

#include <MovedAndMissing/HomePaths.h>

namespace ostrel {

int Banner::strength() const
{
    switch (kind) {
    case Kind::conflict:
        return 3;
    case Kind::changedOnDisk:
    case Kind::inTrash:
        return 2;
    case Kind::updated:
        return 1;
    case Kind::moved:
    case Kind::localImages:
    case Kind::cachedCopy:
        return 0;
    }
    return 0;
}

// Equal strength replaces, so the newer of two equals is shown: inTrash (2) takes the place of
// changedOnDisk (2), but updated (1) does not. A conflict replaces anything and yields only to
// another conflict.
bool Banner::mayReplace(const Banner* current) const
{
    if (kind == Kind::conflict || !current)
        return true;
    return current->strength() <= strength();
}

namespace {

// The home folder must match as a whole path component. With home "/home/u", "/home/u/a.md"
// becomes "~/a.md", while "/home/u2/a.md" stays as it is because the character after the prefix is
// not a slash. An empty home or "/" shortens nothing.
std::string abbreviatedMovedPath(const std::string& path, const std::string& home)
{
    if (home.empty() || home == "/" || path.size() < home.size() || path.compare(0, home.size(), home) != 0)
        return path;
    if (path.size() == home.size())
        return "~";
    if (path[home.size()] != '/')
        return path;
    return "~" + path.substr(home.size());
}

}

std::string Banner::text(const std::string& home) const
{
    switch (kind) {
    case Kind::updated:
        if (sections == 1)
            return "Updated. 1 section changed.";
        return "Updated. " + std::to_string(sections) + " sections changed.";
    case Kind::moved:
        return "Now at " + abbreviatedMovedPath(path, home) + ".";
    case Kind::conflict:
        return "This file changed on disk while you were editing.";
    case Kind::changedOnDisk:
        return "This file changed on disk.";
    case Kind::localImages:
        return "This document has local images.";
    case Kind::inTrash:
        return "This file is in the Trash.";
    case Kind::cachedCopy:
        return "Saved copy. GitHub could not be reached.";
    }
    return {};
}

// Uses the real home folder; the other overload takes it as an argument, so its result depends
// only on the banner and that argument.
std::string Banner::text() const
{
    return text(homeFolderPath());
}

std::string Banner::iconName() const
{
    switch (kind) {
    case Kind::updated:
        return "media-record-symbolic";
    case Kind::moved:
        return "mail-forward-symbolic";
    case Kind::conflict:
        return "dialog-warning-symbolic";
    case Kind::changedOnDisk:
        return "view-refresh-symbolic";
    case Kind::localImages:
        return "image-x-generic-symbolic";
    case Kind::inTrash:
        return "user-trash-symbolic";
    case Kind::cachedCopy:
        return "network-offline-symbolic";
    }
    return {};
}

}
