#include <MovedAndMissing/HomePaths.h>

#include <PlatformKit/FileDisplayText.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace ostrel {

namespace {

std::string lookUpHome()
{
    std::string home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        home = entry->pw_dir;
    else if (const char* variable = std::getenv("HOME"))
        home = variable;
    // "/home/me/" is the folder "/home/me".
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

}

const std::string& homeFolderPath()
{
    static const std::string home = lookUpHome();
    return home;
}

std::string abbreviatedPath(std::string_view path, std::string_view home)
{
    if (home.empty())
        return fileDisplayText(path);
    if (path == home)
        return "~";
    if (path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/')
        return "~" + fileDisplayText(path.substr(home.size()));
    return fileDisplayText(path);
}

std::string tildeAbbreviatedPath(std::string_view path)
{
    const char* home = std::getenv("HOME");
    if (!home)
        return fileDisplayText(path);
    std::string_view trimmed(home);
    // "/home/me/" abbreviates like "/home/me"; the root itself is never a home to abbreviate.
    while (trimmed.size() > 1 && trimmed.ends_with('/'))
        trimmed.remove_suffix(1);
    if (trimmed == "/")
        return fileDisplayText(path);
    return abbreviatedPath(path, trimmed);
}

std::string parentPath(std::string_view path)
{
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

}
