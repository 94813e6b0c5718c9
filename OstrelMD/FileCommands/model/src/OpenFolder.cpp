/*
 * Picks the folder an open dialog should start in: that of the first recent file which is not on a
 * removable or network mount and whose folder still exists. The mount roots can be passed in, and
 * the shorter overload fills in the usual ones.
 */
#include <FileCommands/OpenFolder.h>

#include <PlatformKit/XdgPaths.h>

#include <glib.h>

namespace ostrel {

namespace {

// Compares text only and touches no disk. The character after the root must be a slash, so /mnt
// covers /mnt/usb but not /mntdata.
bool isBelow(const std::filesystem::path& path, const std::filesystem::path& root)
{
    auto rootText = root.lexically_normal().string();
    while (rootText.size() > 1 && rootText.back() == '/')
        rootText.pop_back();
    const auto& text = path.native();
    return text.starts_with(rootText) && (text.size() == rootText.size() || text[rootText.size()] == '/');
}

}

std::vector<std::filesystem::path> removableMountRoots()
{
    std::vector<std::filesystem::path> roots { "/media", "/run/media", "/mnt" };
    if (const char* runtime = g_get_user_runtime_dir())
        roots.push_back(std::filesystem::path(runtime) / "gvfs");
    roots.push_back(XdgPaths::homeFolder() / ".gvfs");
    return roots;
}

std::optional<std::filesystem::path> defaultOpenFolder(const std::vector<std::string>& recentPaths)
{
    return defaultOpenFolder(recentPaths, removableMountRoots());
}

std::optional<std::filesystem::path> defaultOpenFolder(const std::vector<std::string>& recentPaths,
    const std::vector<std::filesystem::path>& mountRoots)
{
    for (const auto& text : recentPaths) {
        std::filesystem::path path(text);
        if (!path.is_absolute())
            continue;
        bool onMount = false;
        for (const auto& root : mountRoots)
            onMount = onMount || isBelow(path, root);
        // Tested before is_directory, so a path under a mount root is passed over without asking
        // its file system anything.
        if (onMount)
            continue;
        auto folder = path.parent_path();
        std::error_code error;
        if (std::filesystem::is_directory(folder, error))
            return folder;
    }
    return std::nullopt;
}

}
