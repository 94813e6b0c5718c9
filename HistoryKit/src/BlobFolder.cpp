/*
 * Keeps one compressed file per content hash and hands content back only after it hashes to that
 * name again. The methods that take a hash to reach a file check its shape first, because the text
 * becomes part of a path. Writing goes through a temporary file, a flush, a rename and a flush of
 * the directory; removeLeftovers clears what a stop between those steps can leave. The object
 * holds just the folder path and a reference to the codec, so the codec must outlive it.
 */
#include "BlobFolderPrivate.h"

#include <HistoryKit/BlobCodec.h>
#include <HistoryKit/HistoryError.h>
#include <PlatformKit/Uuid.h>

#include <PlatformKit/AtomicFile.h>
#include <PlatformKit/FileError.h>
#include <PlatformKit/FileDescriptor.h>
#include <PlatformKit/Sha256.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

[[noreturn]] void failWrite(const std::filesystem::path& path, int systemError)
{
    throw FileError::fromErrno(systemError, FileOperation::write, path);
}

constexpr std::string_view temporaryExtension = ".tmp";

std::string temporaryNameFor(const Uuid& id)
{
    return "." + id.toString() + std::string(temporaryExtension);
}

// Only the names write() gives its temporary files: "." + a UUID + ".tmp".
bool isTemporaryName(std::string_view name)
{
    // The smallest accepted length is 5, one dot plus the four characters of the extension.
    // Without that test the name ".tmp" would pass both other tests with the same dot, and the
    // length computed below would wrap below zero.
    if (name.size() < 1 + temporaryExtension.size() || !name.starts_with('.') || !name.ends_with(temporaryExtension))
        return false;
    return Uuid::fromString(name.substr(1, name.size() - 1 - temporaryExtension.size())).has_value();
}

bool isLowerHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isPrefixName(std::string_view name)
{
    return name.size() == 2 && isLowerHexDigit(name[0]) && isLowerHexDigit(name[1]);
}

}

BlobFolder::BlobFolder(std::filesystem::path folder, const BlobCodec& codec)
    : m_folder(std::move(folder))
    , m_codec(codec)
{
}

// Does not check `hash` itself, so callers run isContentHash first. A hash starting "ab12" gives
// the folder "ab" and a file name that repeats the full hash.
std::filesystem::path BlobFolder::blobPath(std::string_view hash) const
{
    std::string name(hash);
    name += m_codec.fileExtension();
    return m_folder / std::string(hash.substr(0, 2)) / name;
}

void BlobFolder::write(std::string_view content, std::string_view hash) const
{
    if (!isContentHash(hash))
        throw FileError(FileErrorCode::writeUnknown, m_folder / std::string(hash));
    auto target = blobPath(hash);
    std::error_code error;
    if (std::filesystem::exists(target, error))
        return;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error)
        failWrite(target.parent_path(), error.value());

    // Empty content skips the codec and becomes a file of zero bytes; read() mirrors this by not
    // decompressing when the expected size is 0.
    std::string compressed;
    if (!content.empty()) {
        auto result = m_codec.compress(content);
        if (!result)
            throw HistoryError(HistoryErrorCode::compressionFailed, std::string(hash));
        compressed = std::move(*result);
    }

    // The temporary file sits in the target's own directory, so the rename stays within one file
    // system and can replace the name in one step. The random name and O_EXCL keep two writers
    // from sharing a file.
    auto temporary = target.parent_path() / temporaryNameFor(Uuid::random());
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (file.get() < 0)
        failWrite(temporary, errno);
    // Flushed before the rename, and the rename before any record names the blob: after a crash
    // or a power loss a record never points at a partial file.
    if (!writeAll(file.get(), compressed) || ::fsync(file.get()) != 0 || !file.close()) {
        // Saved before unlink, which may overwrite errno.
        int systemError = errno;
        ::unlink(temporary.c_str());
        failWrite(temporary, systemError);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int systemError = errno;
        ::unlink(temporary.c_str());
        // A failed rename still counts as success when the blob is there by now, since its name
        // stands for the same content.
        if (std::filesystem::exists(target, error))
            return;
        failWrite(target, systemError);
    }
    // The new name must be on disk before the record that uses it is committed.
    FileDescriptor folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || ::fsync(folder.get()) != 0)
        failWrite(target.parent_path(), errno);
}

// Every mismatch, from a missing file to a wrong hash, ends in the same damaged error, so callers
// cannot tell the causes apart.
std::string BlobFolder::read(std::string_view hash, std::int64_t expectedSize) const
{
    if (!isContentHash(hash) || expectedSize < 0)
        throw HistoryError::damaged(std::string(hash));
    auto path = blobPath(hash);
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat status {};
    // The checks run on the open descriptor, so the size and type belong to the very file that is
    // read below, even if the name is replaced meanwhile.
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw HistoryError::damaged(std::string(hash));

    std::string content;
    if (expectedSize > 0) {
        // A blob can never be larger than the worst case the codec produces for its content.
        auto limit = static_cast<std::uint64_t>(expectedSize) + static_cast<std::uint64_t>(expectedSize) / 64 + 4096;
        // Checked before the buffer is allocated, so an oversized file cannot force a large
        // allocation. For an expected size of 6,400 the limit is 6,400 + 100 + 4,096 = 10,596
        // bytes.
        if (static_cast<std::uint64_t>(status.st_size) > limit)
            throw HistoryError::damaged(std::string(hash));
        std::string compressed(static_cast<size_t>(status.st_size), '\0');
        size_t filled = 0;
        // read() may return fewer bytes than asked for, so the loop goes on until the buffer is
        // full. An interrupted call is repeated; a result of 0 means the file became shorter after
        // fstat and counts as damage.
        while (filled < compressed.size()) {
            ssize_t got = ::read(file.get(), compressed.data() + filled, compressed.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw HistoryError::damaged(std::string(hash));
            filled += static_cast<size_t>(got);
        }
        auto result = m_codec.decompress(compressed, static_cast<std::uint64_t>(expectedSize));
        if (!result)
            throw HistoryError::damaged(std::string(hash));
        content = std::move(*result);
    }
    // Also covers the empty case: with an expected size of 0 the hash must be that of empty
    // content.
    if (sha256Hex(content) != hash)
        throw HistoryError::damaged(std::string(hash));
    return content;
}

void BlobFolder::remove(std::string_view hash) const
{
    if (!isContentHash(hash))
        return;
    std::error_code error;
    std::filesystem::remove(blobPath(hash), error);
}

// Gives the size of the stored, compressed file, not of the content it holds.
std::int64_t BlobFolder::fileSize(std::string_view hash) const
{
    if (!isContentHash(hash))
        return 0;
    struct stat status {};
    if (::stat(blobPath(hash).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return status.st_size;
}

std::int64_t BlobFolder::spaceUsed() const
{
    std::error_code error;
    std::filesystem::recursive_directory_iterator walker(m_folder, error);
    if (error)
        return 0;
    std::int64_t total = 0;
    for (std::filesystem::recursive_directory_iterator end; walker != end; walker.increment(error)) {
        if (error)
            break;
        std::error_code statusError;
        // is_regular_file follows symbolic links, so links need the second test; otherwise the
        // size of a target outside the folder could be counted.
        if (!walker->is_regular_file(statusError) || walker->is_symlink(statusError))
            continue;
        auto size = walker->file_size(statusError);
        if (!statusError)
            total += static_cast<std::int64_t>(size);
    }
    return total;
}

// Looks exactly one level down, in directories named by two lowercase hex digits, and skips linked
// directories so that nothing outside the folder is deleted.
int BlobFolder::removeLeftovers(const std::unordered_set<std::string>& referenced) const
{
    int removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator prefixes(m_folder, error), end; !error && prefixes != end;
         prefixes.increment(error)) {
        std::error_code statusError;
        auto prefix = prefixes->path().filename().string();
        if (!isPrefixName(prefix) || prefixes->is_symlink(statusError) || !prefixes->is_directory(statusError))
            continue;
        std::error_code listError;
        for (std::filesystem::directory_iterator files(prefixes->path(), listError); !listError && files != end;
             files.increment(listError)) {
            auto name = files->path().filename().string();
            bool leftover = isTemporaryName(name);
            if (!leftover && name.ends_with(m_codec.fileExtension())) {
                auto hash = name.substr(0, name.size() - m_codec.fileExtension().size());
                // A blob goes only if it lies in the directory its hash belongs to: an
                // unreferenced "ab…" file inside "cd" stays.
                leftover = isContentHash(hash) && hash.starts_with(prefix) && !referenced.contains(hash);
            }
            // std::filesystem::remove also deletes empty directories, so a directory with a
            // matching name is skipped here.
            if (!leftover || files->is_directory(statusError))
                continue;
            std::error_code removeError;
            if (std::filesystem::remove(files->path(), removeError))
                ++removed;
        }
    }
    return removed;
}

void BlobFolder::recreate() const
{
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
    // Reuses `error`, so only the outcome of creating the folder decides whether this throws.
    std::filesystem::create_directories(m_folder, error);
    if (error)
        failWrite(m_folder, error.value());
}

bool BlobFolder::isContentHash(std::string_view text)
{
    if (text.size() != 64)
        return false;
    return std::all_of(text.begin(), text.end(), isLowerHexDigit);
}

}
