/*
 * Locates the folder with the renderer's web files and licences, and reads the reader's style
 * sheets from it. The search runs afresh on each call, so nothing is cached and a changed
 * environment variable takes effect at the next one.
 */
#include <RenderKit/RenderResources.h>

#include <PlatformKit/PercentEncoding.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace ostrel {

namespace {

namespace fs = std::filesystem;

bool isFolder(const fs::path& path)
{
    std::error_code error;
    // The error_code overload reports false instead of throwing when the path cannot be examined.
    return fs::is_directory(path, error);
}

// Lists the places in order of preference. A non-empty environment variable replaces all the
// others instead of going before them.
std::vector<fs::path> candidates()
{
    if (const char* overridden = std::getenv(RenderResources::environmentVariable); overridden && *overridden)
        return { fs::path(overridden) };

    std::vector<fs::path> result;
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        // For a program at /opt/app/bin/reader this tries /opt/app/share/ostrelmd, then
        // /opt/app/bin/share/ostrelmd.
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
    // An override without "Web" is still accepted if it is a folder, so licenses() can succeed
    // where webRoot() finds nothing.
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

// Keeps the fixed order of the names. A sheet that is missing, larger than 4 MiB (4 << 20 =
// 4194304 bytes), unreadable or not UTF-8 is skipped, so the result may hold fewer texts than
// names.
std::vector<std::string> RenderResources::readerStyleSheets(const std::filesystem::path& webRoot)
{
    constexpr std::uintmax_t maximumSize = 4u << 20;
    std::vector<std::string> texts;
    for (const char* name : { "reader.css", "highlight.css" }) {
        auto path = webRoot / name;
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            continue;
        auto size = std::filesystem::file_size(path, error);
        if (error || size > maximumSize)
            continue;
        std::ifstream stream(path, std::ios::binary);
        std::ostringstream contents;
        contents << stream.rdbuf();
        if (!stream || !isValidUTF8(contents.view()))
            continue;
        texts.push_back(std::move(contents).str());
    }
    return texts;
}

}
