/*
 * Replaces a file's contents so that its name leads to either the old file or the complete new
 * one. The bytes go to a temporary file beside the target, which is synced, renamed over it and
 * made durable by syncing the folder.
 */
#include "AtomicWriteHooks.h"

#include <PlatformKit/FileDescriptor.h>
#include <PlatformKit/FileError.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // A zero count sets no errno, yet callers read it after false.
            if (count == 0)
                errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode,
    const AtomicWriteHooks* hooks)
{
    auto folder = target.parent_path();
    // Shares the target's folder because rename cannot cross file systems.
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file)
        throw FileError::fromErrno(errno, FileOperation::write, target);
    // Takes the error as an argument, so it is read before unlink can change errno.
    auto fail = [&](int systemError) {
        ::unlink(temporary.c_str());
        throw FileError::fromErrno(systemError, FileOperation::write, target);
    };
    auto firstHalf = bytes.substr(0, bytes.size() / 2);
    if (::fchmod(file.get(), mode) != 0 || !writeAll(file.get(), firstHalf))
        fail(errno);
    if (hooks && hooks->afterPartialWrite)
        hooks->afterPartialWrite();
    // Synced before the rename, or a crash could leave the target's name on incomplete data.
    if (!writeAll(file.get(), bytes.substr(firstHalf.size())) || ::fsync(file.get()) != 0)
        fail(errno);
    if (!file.close())
        fail(errno);
    if (hooks && hooks->beforeRename)
        hooks->beforeRename();
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        fail(errno);
    // The new name must reach the disk too, or a crash can bring back the old file.
    FileDescriptor directory(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // By now the target is already replaced, so this exception does not mean the old contents
    // remain.
    if (!directory || ::fsync(directory.get()) != 0)
        throw FileError::fromErrno(errno, FileOperation::write, folder);
}

}
