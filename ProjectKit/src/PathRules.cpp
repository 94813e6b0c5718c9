/*
 * Puts paths into one comparable form and answers questions of containment on them. The
 * containment tests compare text only, so both sides should come from normalisedPath; pathBeneath
 * does that itself before it accepts a joined path.
 */
#include <ProjectKit/PathRules.h>

#include <sys/stat.h>
#include <system_error>

namespace ostrel {

std::string normalisedPath(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        absolute = path;
    // The part of the path that exists has its symbolic links resolved and the rest is tidied
    // lexically, so a path to a missing file still gets a usable form.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    if (error)
        resolved = absolute.lexically_normal();
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Device and inode numbers as "device:inode". They stay the same when a file is renamed within its
// volume; a symbolic link gives the identity of its target.
std::optional<std::string> fileIdentity(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return std::to_string(static_cast<std::int32_t>(status.st_dev)) + ":"
        + std::to_string(static_cast<std::uint64_t>(status.st_ino));
}

std::optional<std::string> relativePathIn(std::string_view path, std::string_view folder)
{
    if (path == folder)
        return std::string();
    if (folder == "/")
        return std::nullopt;
    // The slash test keeps "/a/bc" out of "/a/b", while "/a/b/c" gives "c". Equal paths gave an
    // empty string above, which is distinct from no value.
    if (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/')
        return std::string(path.substr(folder.size() + 1));
    return std::nullopt;
}

bool pathLiesIn(std::string_view path, std::string_view folder)
{
    return relativePathIn(path, folder).has_value();
}

std::optional<std::filesystem::path> pathBeneath(const std::filesystem::path& base, std::string_view relativePath)
{
    if (relativePath.empty())
        return base;
    if (relativePath.front() == '/')
        return std::nullopt;
    std::size_t start = 0;
    // The bound includes the length itself so that "a/" gets a last, empty component and is
    // refused.
    while (start <= relativePath.size()) {
        auto end = relativePath.find('/', start);
        if (end == std::string_view::npos)
            end = relativePath.size();
        auto component = relativePath.substr(start, end - start);
        if (component.empty() || component == "." || component == ".." || component.find('\0') != std::string_view::npos)
            return std::nullopt;
        start = end + 1;
    }
    std::filesystem::path joined = base / std::filesystem::path(std::string(relativePath));
    // A symbolic link inside the folder may lead anywhere: compare where it really goes.
    std::string realBase = normalisedPath(base);
    std::string realJoined = normalisedPath(joined);
    if (!pathLiesIn(realJoined, realBase) || realJoined == realBase)
        return std::nullopt;
    return joined;
}

std::string lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    // "/a/b/" gives "b"; "/" is returned as it is.
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1)
        return std::string(path);
    return std::string(path.substr(slash + 1));
}

}
