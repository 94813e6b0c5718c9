/*
 * Makes and resolves bookmarks that are plain text: a format line, the item's identity from
 * fileIdentity, then its normalised path. Resolving tries the recorded path first, and searches
 * the item's old folder for the same identity only when nothing can be examined there. No access
 * grant is involved, so the lease is empty.
 */
#include <ProjectKit/BookmarkService.h>

#include <ProjectKit/PathRules.h>

#include <PlatformKit/FileError.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace ostrel {

namespace {

constexpr std::string_view kMagic = "ostrel-path-bookmark/1\n";
// A moved item is looked for among this many entries of its old folder at most.
constexpr int kSearchLimit = 10000;

class PathBookmarks final : public BookmarkService {
public:
    std::vector<std::uint8_t> make(const std::filesystem::path& path) override
    {
        std::string target = normalisedPath(path);
        auto identity = fileIdentity(target);
        if (!identity)
            throw FileError(FileErrorCode::noSuchFile, path, ENOENT);
        std::string text = std::string(kMagic) + *identity + "\n" + target;
        return { text.begin(), text.end() };
    }

    std::optional<Resolved> resolve(std::span<const std::uint8_t> bookmark) override
    {
        std::string_view text(reinterpret_cast<const char*>(bookmark.data()), bookmark.size());
        if (!text.starts_with(kMagic))
            return std::nullopt;
        text.remove_prefix(kMagic.size());
        // An identity such as "5:123" never contains a newline, so the first one ends it and any
        // newline inside the path survives.
        auto newline = text.find('\n');
        if (newline == std::string_view::npos)
            return std::nullopt;
        std::string identity(text.substr(0, newline));
        std::filesystem::path recorded(std::string(text.substr(newline + 1)));
        if (!recorded.is_absolute())
            return std::nullopt;

        // Whatever lies at the recorded path wins, even if it is another file; a differing
        // identity only marks the bookmark stale.
        if (auto current = fileIdentity(recorded.string()))
            return Resolved { recorded, *current != identity };
        // A folder on the way that may not be searched: the item is taken to be where it was.
        struct stat status;
        // fileIdentity does not say why it failed, so stat runs again to read errno.
        if (::stat(recorded.c_str(), &status) != 0 && errno == EACCES)
            return Resolved { recorded, false };

        std::error_code error;
        std::filesystem::directory_iterator entries(recorded.parent_path(), error);
        int seen = 0;
        // Only direct entries of the old folder are compared, so a move to another folder yields
        // no result.
        for (; !error && entries != std::filesystem::directory_iterator() && seen < kSearchLimit;
             entries.increment(error), ++seen) {
            if (fileIdentity(entries->path().string()) == identity)
                return Resolved { entries->path(), true };
        }
        return std::nullopt;
    }

    Lease acquire(const std::filesystem::path&) override { return {}; }
};

}

std::unique_ptr<BookmarkService> BookmarkService::makePathBookmarks()
{
    return std::make_unique<PathBookmarks>();
}

}
