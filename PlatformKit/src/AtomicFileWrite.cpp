/*
 * Saves a file by writing a hidden sibling, syncing it and renaming it over the target, so the
 * target's name does not point at half-written data. The sync has to come before the rename. A
 * system error up to and including the rename throws a FileError that names the target, not the
 * sibling.
 */
#include "AtomicFileWritePrivate.h"

#include <PlatformKit/AtomicFile.h>
#include <PlatformKit/FileError.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

void writeFileAtomically(const std::filesystem::path& target, std::string_view contents, const AtomicWriteHooks* hooks)
{
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    // For /a/notes.txt this gives /a/.notes.txt.XXXXXX, whose last six characters mkostemp
    // replaces in place.
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        throw FileError::fromErrno(errno, FileOperation::write, target);

    // Takes errno as an argument because close() and unlink() can change it before the throw.
    auto fail = [&](int systemError) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        throw FileError::fromErrno(systemError, FileOperation::write, target);
    };

    // mkostemp makes the file private to the user, which suits settings and stores alike.
    std::string_view firstHalf = contents.substr(0, contents.size() / 2);
    if (!writeAll(descriptor, firstHalf))
        fail(errno);
    if (hooks && hooks->afterPartialWrite)
        hooks->afterPartialWrite();
    if (!writeAll(descriptor, contents.substr(firstHalf.size())))
        fail(errno);
    if (::fsync(descriptor) != 0)
        fail(errno);
    // Handled apart from fail(), which would close the descriptor a second time.
    if (::close(descriptor) != 0) {
        int systemError = errno;
        ::unlink(temporary.c_str());
        throw FileError::fromErrno(systemError, FileOperation::write, target);
    }
    if (hooks && hooks->beforeRename)
        hooks->beforeRename();
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int systemError = errno;
        ::unlink(temporary.c_str());
        throw FileError::fromErrno(systemError, FileOperation::write, target);
    }
    // The rename itself is only durable once the folder's entry is on disk.
    int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place here, so a folder that cannot be opened is not reported.
    if (folderDescriptor >= 0) {
        ::fsync(folderDescriptor);
        ::close(folderDescriptor);
    }
}

}
