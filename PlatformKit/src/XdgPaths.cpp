#include <PlatformKit/XdgPaths.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace ostrel {

namespace {

std::filesystem::path absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return {};
    std::filesystem::path path(value);
    if (!path.is_absolute())
        return {};
    return path.lexically_normal();
}

std::filesystem::path baseFolder(const char* variable, const char* defaultBelowHome)
{
    auto path = absoluteVariable(variable);
    if (path.empty())
        path = XdgPaths::homeFolder() / defaultBelowHome;
    return path / kApplicationFolderName;
}

}

std::filesystem::path XdgPaths::homeFolder()
{
    auto home = absoluteVariable("HOME");
    // "/home/me/" is the folder "/home/me", as every path shortened against it has it.
    if (!home.empty())
        return home.has_filename() || home == home.root_path() ? home : home.parent_path();
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir
        && result->pw_dir[0] == '/')
        return std::filesystem::path(result->pw_dir).lexically_normal();
    // No home at all, as GLib does: writes there fail with a clear error instead of landing
    // in whatever the working folder is.
    return "/";
}

std::filesystem::path XdgPaths::dataFolder()
{
    return baseFolder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path XdgPaths::cacheFolder()
{
    return baseFolder("XDG_CACHE_HOME", ".cache");
}

std::filesystem::path XdgPaths::configFolder()
{
    return baseFolder("XDG_CONFIG_HOME", ".config");
}

}
