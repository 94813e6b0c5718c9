/*
 * Backs the BookmarkService interface with FileAccessKit. Failures in resolving come back as empty
 * results, while an exception from making a bookmark or acquiring a scope reaches the caller.
 */
#include <ProjectKit/BookmarkService.h>

#include <FileAccessKit/Bookmarks.h>
#include <FileAccessKit/FileAccessError.h>
#include <FileAccessKit/ScopeManager.h>

namespace ostrel {

namespace {

class FileAccessBookmarks final : public BookmarkService {
public:
    std::vector<std::uint8_t> make(const std::filesystem::path& path) override { return Bookmarks::make(path); }

    std::optional<Resolved> resolve(std::span<const std::uint8_t> bookmark) override
    {
        try {
            auto resolved = Bookmarks::resolve(bookmark);
            return Resolved { resolved.url, resolved.isStale };
        } catch (...) {
            return std::nullopt;
        }
    }

    Check resolveForCheck(std::span<const std::uint8_t> bookmark) override
    {
        try {
            auto resolved = Bookmarks::resolve(bookmark, Bookmarks::checkResolution);
            return { Resolved { resolved.url, resolved.isStale }, false };
        } catch (const FileAccessError& error) {
            // An unmounted volume is told apart from other failures, so the caller can treat the
            // file as out of reach rather than lost.
            return { std::nullopt, error.code() == FileAccessErrorCode::volumeNotMounted };
        } catch (...) {
            return {};
        }
    }

    Lease acquire(const std::filesystem::path& path) override
    {
        // The ScopeLease is destroyed when the last copy of the shared pointer goes.
        return std::make_shared<ScopeLease>(ScopeManager::shared().acquire(path));
    }
};

}

BookmarkService& BookmarkService::standard()
{
    // Never deleted, so it can still be used while statics are destroyed at exit.
    static auto* service = new FileAccessBookmarks();
    return *service;
}

}
