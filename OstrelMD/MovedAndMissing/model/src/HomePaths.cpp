/*
 * Shortens paths for display by writing the home folder as a tilde, and cuts a path to its parent
 * by text alone.
 */
#include <MovedAndMissing/HomePaths.h>

#include <PlatformKit/FileDisplayText.h>
#include <PlatformKit/XdgPaths.h>

namespace ostrel {

std::string homeFolderPath()
{
    std::string home = XdgPaths::homeFolder().string();
    // "/home/me/" is the folder "/home/me"; the root itself is never a home to abbreviate.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home == "/" ? std::string() : home;
}

std::string abbreviatedPath(std::string_view path, std::string_view home)
{
    if (home.empty())
        return fileDisplayText(path);
    if (path == home)
        return "~";
    // The slash test keeps /home/me2/a.md whole when home is /home/me, while /home/me/a.md becomes
    // ~/a.md.
    if (path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/')
        return "~" + fileDisplayText(path.substr(home.size()));
    return fileDisplayText(path);
}

std::string tildeAbbreviatedPath(std::string_view path)
{
    return abbreviatedPath(path, homeFolderPath());
}

std::string parentPath(std::string_view path)
{
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // A file directly under the root, such as /a.md, has "/" as its parent, not an empty string.
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

}
