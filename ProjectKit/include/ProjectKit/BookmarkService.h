#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ostrel {

// What the library store needs of the file-access layer: lasting bookmarks of files and folders
// and leases on their scopes. The standard service is FileAccessKit's bookmarks and scope pool;
// tests may use a path-and-identity stand-in. Every member may be
// called from any thread.
class BookmarkService {
public:
    struct Resolved {
        std::filesystem::path url;
        // The bookmark should be made again from `url`.
        bool isStale = false;
    };

    // Held while a scope is in use; dropping it ends the lease.
    using Lease = std::shared_ptr<void>;

    virtual ~BookmarkService() = default;

    // A bookmark of the existing item at `path`. Throws (FileError or the file-access layer's
    // error) when none can be made.
    virtual std::vector<std::uint8_t> make(const std::filesystem::path& path) = 0;
    // The item a bookmark leads to now; empty when it leads nowhere. Never throws.
    virtual std::optional<Resolved> resolve(std::span<const std::uint8_t> bookmark) = 0;
    // A lease on the scope of `path`. Never fails.
    virtual Lease acquire(const std::filesystem::path& path) = 0;

    struct Check {
        std::optional<Resolved> resolved;
        // The volume the bookmark was made on is not mounted now, so nothing was looked for.
        bool volumeNotMounted = false;
    };
    // Resolution for the library's checks, which must not wake or mount a volume: like
    // resolve(), but an item on a volume that is not mounted is reported as such. Never throws.
    // Services that know no volumes resolve as resolve() does.
    virtual Check resolveForCheck(std::span<const std::uint8_t> bookmark) { return { resolve(bookmark), false }; }

    template<typename Body>
    decltype(auto) withAccess(const std::filesystem::path& path, Body&& body)
    {
        Lease lease = acquire(path);
        return std::forward<Body>(body)();
    }

    // The process's service (FileAccessKit's when it is part of the build). Lives for the process.
    static BookmarkService& standard();
    // The stand-in: records the path and the file identity; resolves at the path when the same
    // file is still there (stale when another file now has the path) or a folder on the way may
    // not be searched, else by identity among the entries of the recorded folder. Scopes are not
    // enforced by it.
    static std::unique_ptr<BookmarkService> makePathBookmarks();
};

}
