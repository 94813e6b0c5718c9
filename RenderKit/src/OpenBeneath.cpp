/*
 * Opens a file by its path relative to an open folder, following no symbolic link. The path is
 * split and checked first, so both ways of looking it up refuse the same spellings. Then openat2
 * resolves it in one call, or a walk opens one folder after another and the file last, with the
 * same flags for the file.
 */
#include "OpenBeneathPrivate.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace ostrel::render {

namespace {

// Without O_NONBLOCK, opening a FIFO for reading would wait for a writer; O_NOCTTY keeps a
// terminal from becoming the controlling one.
constexpr int fileFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

std::vector<std::string_view> componentsOf(std::string_view relative)
{
    std::vector<std::string_view> components;
    if (relative.empty() || relative.front() == '/')
        return {};
    while (true) {
        std::size_t slash = relative.find('/');
        std::string_view piece = relative.substr(0, slash);
        // A doubled or trailing slash gives an empty piece, so "a//b" and "a/" are refused, while
        // "a/b" gives two views into `relative`.
        if (piece.empty() || piece == "." || piece == "..")
            return {};
        components.push_back(piece);
        if (slash == std::string_view::npos)
            return components;
        relative.remove_prefix(slash + 1);
    }
}

// Leaves errno as the last call set it; openBeneath reads it to choose the fallback.
int retrying(auto call)
{
    int result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

// A directory opened without following a link: O_PATH needs no read permission, and
// O_DIRECTORY with O_NOFOLLOW fails on a link instead of opening the link itself.
FileDescriptor openFolder(int parent, const std::string& name)
{
    FileDescriptor folder(retrying([&] { return ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
    struct stat status {};
    if (!folder || ::fstat(folder.get(), &status) != 0 || !S_ISDIR(status.st_mode))
        return FileDescriptor();
    return folder;
}

FileDescriptor walk(int folder, const std::vector<std::string_view>& components)
{
    FileDescriptor current;
    int parent = folder;
    for (std::size_t index = 0; index + 1 < components.size(); ++index) {
        // O_NOFOLLOW guards just the last component of a path, so each folder gets its own call.
        // The next one is opened before the assignment replaces the descriptor `parent` refers to.
        current = openFolder(parent, std::string(components[index]));
        if (!current)
            return current;
        parent = current.get();
    }
    std::string last(components.back());
    return FileDescriptor(retrying([&] { return ::openat(parent, last.c_str(), fileFlags); }));
}

}

FileDescriptor openBeneath(int folder, std::string_view relative, BeneathLookup lookup)
{
    auto components = componentsOf(relative);
    if (components.empty())
        return FileDescriptor();
    if (lookup == BeneathLookup::kernel) {
        std::string path(relative);
        open_how how {};
        how.flags = fileFlags;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        int opened = retrying([&] { return static_cast<int>(::syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how)); });
        // Kernels before 5.6 lack the call; some sandboxes refuse calls they do not know.
        if (opened >= 0 || (errno != ENOSYS && errno != EPERM))
            return FileDescriptor(opened);
    }
    return walk(folder, components);
}

}
