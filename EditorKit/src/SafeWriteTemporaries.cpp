/*
 * Names, locks and clears away the temporary files that a save writes beside its document. The
 * prefix depends on the document's file name alone, so a later save recognises what a killed one
 * left, and the lock tells a leftover from a file still being written. A save clears leftovers
 * before it creates and locks its own file.
 */
#include "SafeWritePrivate.h"

#include <PlatformKit/FileDescriptor.h>
#include <PlatformKit/Sha256.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <vector>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

// mkostemp's XXXXXX.
constexpr std::size_t uniqueSuffixLength = 6;

bool isUniqueSuffix(std::string_view suffix)
{
    // Exactly six ASCII letters or digits, so a file that merely begins like a temporary one is
    // not taken for it and removed.
    return suffix.size() == uniqueSuffixLength && std::all_of(suffix.begin(), suffix.end(), [](char character) {
        return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'z')
            || (character >= 'A' && character <= 'Z');
    });
}

// Older versions named the temporary file after the document's whole name.
std::string olderTemporaryPrefix(const fs::path& document)
{
    return "." + document.filename().string() + ".ostrel-";
}

bool isTemporaryOf(std::string_view entry, const std::string& prefix, const std::string& olderPrefix)
{
    for (const std::string& candidate : { prefix, olderPrefix }) {
        if (entry.starts_with(candidate) && isUniqueSuffix(entry.substr(candidate.size())))
            return true;
    }
    return false;
}

struct DirectoryClose {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// A digest keeps the name short whatever the document's name, and the same for every save of one
// document.
std::string temporaryPrefix(const fs::path& document)
{
    return ".ostrel-" + sha256Hex(document.filename().string()).substr(0, 16) + "-";
}

}

std::string safeWriteTemporaryPattern(const fs::path& document)
{
    // The name is 31 characters long: 8 of fixed prefix, 16 of digest, a dash and six X that
    // mkostemp replaces in the string itself.
    return (document.parent_path() / (temporaryPrefix(document) + std::string(uniqueSuffixLength, 'X'))).string();
}

bool lockSafeWriteTemporary(int descriptor)
{
    // An flock belongs to the open file, not the descriptor, so a duplicate keeps it after the
    // first is closed, and the kernel drops it when the process dies.
    return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
}

void removeStaleSafeWriteTemporaries(const fs::path& document)
{
    std::unique_ptr<DIR, DirectoryClose> directory(::opendir(document.parent_path().c_str()));
    if (!directory)
        return;
    const std::string prefix = temporaryPrefix(document);
    const std::string olderPrefix = olderTemporaryPrefix(document);
    // Names are collected first, so nothing is deleted while readdir is still walking the folder.
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(directory.get())) {
        if (isTemporaryOf(entry->d_name, prefix, olderPrefix))
            candidates.emplace_back(entry->d_name);
    }
    const int folder = ::dirfd(directory.get());
    for (const auto& name : candidates) {
        // O_NOFOLLOW refuses a link under such a name, and O_NONBLOCK keeps a pipe from stalling
        // the save.
        FileDescriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd)
            continue;
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // A save that is still writing holds the lock; its file stays. A killed one held it no longer.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            continue;
        ::unlinkat(folder, name.c_str(), 0);
    }
}

}
