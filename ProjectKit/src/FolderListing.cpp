/*
 * Walks a folder tree with an explicit stack of open directories and collects the relative paths
 * of Markdown files, and of plain text files on request. Folders are opened relative to their
 * parent's descriptor, and symbolic links are not followed. A folder that refuses access is
 * reported in the scan, while one that is gone is passed over. The number of files and the depth
 * are both bounded.
 */
#include <ProjectKit/FolderListing.h>

#include <ProjectKit/PathRules.h>

#include <PlatformKit/Text.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirectoryCloser>;

// Null on failure, with the reason in errno, which the callers read at once. O_NOFOLLOW also
// covers an entry swapped for a link after it was listed.
DirectoryHandle openDirectory(int parent, const char* name)
{
    int descriptor = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    DIR* directory = ::fdopendir(descriptor);
    // On success the DIR owns the descriptor and closedir closes it; on failure it must be closed
    // here.
    if (!directory)
        ::close(descriptor);
    return DirectoryHandle(directory);
}

// A folder that is there but may not be read, as opposed to one that is gone.
bool refused(int error)
{
    return error == EACCES || error == EPERM;
}

std::string lowercaseExtension(std::string_view name)
{
    auto dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".md" gives none, "Notes.MD" gives
    // "md".
    if (dot == std::string_view::npos || dot == 0)
        return {};
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

unsigned char entryType(DIR* directory, const dirent& entry)
{
    // Some file systems do not fill in d_type, so the entry is then looked up without following
    // links. A link comes out as DT_UNKNOWN and the walk skips it.
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type;
    struct stat status {};
    if (::fstatat(::dirfd(directory), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    if (S_ISREG(status.st_mode))
        return DT_REG;
    if (S_ISDIR(status.st_mode))
        return DT_DIR;
    return DT_UNKNOWN;
}

}

// These sets are never destroyed: a folder walk may still run on a worker while statics are torn
// down at exit.
const std::set<std::string>& FolderListing::markdownExtensions()
{
    static const auto& extensions = *new std::set<std::string> { "md", "markdown", "mdown", "mkd", "mdwn", "mmd" };
    return extensions;
}

const std::set<std::string>& FolderListing::textExtensions()
{
    static const auto& extensions = *new std::set<std::string> { "txt", "text" };
    return extensions;
}

const std::set<std::string>& FolderListing::skippedFolderNames()
{
    static const auto& names = *new std::set<std::string> { "node_modules", "Pods", "Carthage", "DerivedData" };
    return names;
}

std::vector<std::string> FolderListing::markdownFiles(const std::filesystem::path& folder, bool includingText)
{
    return scan(folder, includingText).files;
}

FolderListing::Scan FolderListing::scan(const std::filesystem::path& folder, bool includingText)
{
    Scan scan;
    auto& result = scan.files;
    errno = 0;
    auto root = openDirectory(AT_FDCWD, normalisedPath(folder).c_str());
    if (!root) {
        if (refused(errno))
            scan.unreadable.emplace_back();
        return scan;
    }

    auto wanted = [&](const std::string& extension) {
        return markdownExtensions().contains(extension) || (includingText && textExtensions().contains(extension));
    };

    // Depth first, each folder's entries in the order the file system gives them, entering a
    // folder where it is met.
    struct Level {
        DirectoryHandle directory;
        std::string prefix;
    };
    std::vector<Level> stack;
    stack.push_back({ std::move(root), std::string() });
    // At the limit the walk stops, so the files kept are the first ones met, not the first in
    // sorted order.
    while (!stack.empty() && result.size() < limit) {
        Level& level = stack.back();
        errno = 0;
        dirent* entry = ::readdir(level.directory.get());
        if (!entry) {
            stack.pop_back();
            continue;
        }
        std::string_view name = entry->d_name;
        if (name.empty() || name.front() == '.')
            continue;
        unsigned char type = entryType(level.directory.get(), *entry);
        if (type == DT_DIR) {
            // The stack holds one level while the root is read, so folders are entered down to
            // depthLimit levels below it.
            if (skippedFolderNames().contains(std::string(name)) || stack.size() > depthLimit)
                continue;
            errno = 0;
            auto child = openDirectory(::dirfd(level.directory.get()), entry->d_name);
            if (child) {
                std::string prefix = level.prefix + std::string(name) + "/";
                // The push may move the stack's storage and leave `level` dangling, so the prefix
                // is built before it and `level` is not used after it.
                stack.push_back({ std::move(child), std::move(prefix) });
            } else if (refused(errno)) {
                scan.unreadable.push_back(level.prefix + std::string(name));
            }
            continue;
        }
        if (type != DT_REG || !wanted(lowercaseExtension(name)))
            continue;
        result.push_back(level.prefix + std::string(name));
    }
    std::stable_sort(result.begin(), result.end(), LocalizedStandardLess());
    return scan;
}

}
