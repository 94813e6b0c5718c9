/*
 * Keeps HTTP answers on disk, one JSON file per key, in a folder private to the user. Storing
 * encodes the body as base64, because JSON text cannot carry arbitrary bytes, and replaces the
 * file atomically. Reading bounds the file's size before decoding it, and treats a file that is
 * missing, too large or malformed as no entry. Failures to write or clear are swallowed, so
 * callers simply fetch again.
 */
#include <GitHubKit/ResponseCache.h>

#include "Base64Private.h"
#include "LimitsPrivate.h"
#include "PayloadsPrivate.h"
#include "ResponseCachePrivate.h"

#include <PlatformKit/AtomicFile.h>
#include <PlatformKit/FileError.h>
#include <PlatformKit/Sha256.h>
#include <PlatformKit/FileDescriptor.h>
#include <PlatformKit/XdgPaths.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

// A regular file of at most `limit` bytes, read whole; empty otherwise.
std::optional<std::string> readBoundedFile(const std::filesystem::path& path, size_t limit)
{
    // O_NOFOLLOW makes the open fail when the entry itself is a symbolic link.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.get() < 0)
        return std::nullopt;
    struct stat status {};
    // The check uses the open descriptor rather than the path, so it describes the very file that
    // is read below.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || static_cast<size_t>(status.st_size) > limit)
        return std::nullopt;
    std::string contents;
    char buffer[64 * 1024];
    while (true) {
        ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        // The file may grow while it is read.
        if (contents.size() + static_cast<size_t>(count) > limit)
            return std::nullopt;
        contents.append(buffer, static_cast<size_t>(count));
    }
    return contents;
}

// The cache is only a cache: a write that fails leaves the old entry or none.
void storeQuietly(const std::filesystem::path& target, std::string_view bytes)
{
    try {
        writeFileAtomically(target, bytes, 0600);
    } catch (const FileError&) {
    }
}

// Makes the folder and any missing parents, private to the user.
void createPrivateFolder(const std::filesystem::path& folder)
{
    // Parents are made first by recursion, since mkdir creates a single level. Its result is not
    // checked: if the folder is still missing, the write that follows fails and is ignored.
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return;
    if (folder.has_parent_path() && folder.parent_path() != folder)
        createPrivateFolder(folder.parent_path());
    ::mkdir(folder.c_str(), 0700);
}

}

namespace github {

std::optional<ResponseCache::Entry> decodeCacheEntry(std::string_view text)
{
    // With exceptions off, text that is not JSON gives a discarded value, which is no object and
    // so ends at the next check.
    auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return std::nullopt;
    auto storedAt = json.find("storedAt");
    auto body = json.find("body");
    auto etag = json.find("etag");
    if (storedAt == json.end() || !storedAt->is_number() || body == json.end() || !body->is_string())
        return std::nullopt;
    double seconds = storedAt->get<double>();
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e9)
        return std::nullopt;
    ResponseCache::Entry entry;
    // A missing tag and a null one both mean that the answer had none, but a tag of another type
    // spoils the entry.
    if (etag != json.end() && !etag->is_null()) {
        if (!etag->is_string())
            return std::nullopt;
        entry.etag = etag->get<std::string>();
    }
    auto bytes = github::base64Decode(body->get_ref<const std::string&>());
    if (!bytes)
        return std::nullopt;
    entry.body = std::move(*bytes);
    entry.storedAt = github::dateFromReferenceSeconds(seconds);
    return entry;
}

}

ResponseCache::ResponseCache(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
}

std::filesystem::path ResponseCache::defaultFolder()
{
    return XdgPaths::cacheFolder() / "GitHub";
}

std::filesystem::path ResponseCache::fileURL(std::string_view key) const
{
    // Keys hold URLs with slashes and can be long; their hash is a file name of fixed length in
    // hexadecimal digits.
    return m_folder / (sha256Hex(key) + ".json");
}

std::optional<ResponseCache::Entry> ResponseCache::entry(std::string_view key) const
{
    auto contents = readBoundedFile(fileURL(key), github::maxCacheFileBytes);
    if (!contents)
        return std::nullopt;
    return github::decodeCacheEntry(*contents);
}

void ResponseCache::store(const Entry& entry, std::string_view key) const
{
    // Oversized bodies are dropped before the folder is created or anything is encoded.
    if (entry.body.size() > github::maxBodyBytes)
        return;
    createPrivateFolder(m_folder);
    nlohmann::json json = {
        { "storedAt", github::secondsSinceReferenceDate(entry.storedAt) },
        { "body", github::base64Encode(entry.body) },
    };
    if (entry.etag)
        json["etag"] = *entry.etag;
    // A header that is not UTF-8 cannot be written as JSON text; such an entry is not kept.
    std::string encoded;
    try {
        encoded = json.dump();
    } catch (const nlohmann::json::exception&) {
        return;
    }
    storeQuietly(fileURL(key), encoded);
}

void ResponseCache::clear() const
{
    std::error_code error;
    // The error_code overload does not throw for file system errors, such as a file that cannot be
    // deleted.
    std::filesystem::remove_all(m_folder, error);
}

}
