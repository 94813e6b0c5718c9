#include <RenderKit/RenderResources.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace ostrel {

namespace {

namespace fs = std::filesystem;

bool isFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

std::vector<fs::path> candidates()
{
    if (const char* overridden = std::getenv(RenderResources::environmentVariable); overridden && *overridden)
        return { fs::path(overridden) };

    std::vector<fs::path> result;
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        fs::path folder = program.parent_path();
        result.push_back(folder.parent_path() / "share" / "ostrelmd");
        result.push_back(folder / "share" / "ostrelmd");
    }
    result.emplace_back(OSTREL_RESOURCES_INSTALL_DIR);
    result.emplace_back(OSTREL_RESOURCES_BUILD_DIR);
    return result;
}

std::optional<fs::path> child(std::string_view name)
{
    auto base = RenderResources::folder();
    if (!base)
        return std::nullopt;
    fs::path path = *base / name;
    if (!isFolder(path))
        return std::nullopt;
    return path;
}

}

std::optional<fs::path> RenderResources::folder()
{
    // A candidate counts only when it holds "Web": an unrelated "share/ostrelmd" (for example the
    // application's own data) must not hide the real resources.
    for (const auto& candidate : candidates()) {
        if (isFolder(candidate / "Web"))
            return candidate;
    }
    if (const char* overridden = std::getenv(environmentVariable); overridden && *overridden && isFolder(overridden))
        return fs::path(overridden);
    return std::nullopt;
}

std::optional<fs::path> RenderResources::webRoot()
{
    return child("Web");
}

std::optional<fs::path> RenderResources::licenses()
{
    return child("Licenses");
}

}
