#pragma once

#include <FileAccessKit/ScopeManager.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace ostrel {

// Lasting references to the user's files and folders. A bookmark records the item's path together with
// its identity (device, inode, birth time) and the volume it lives on, so that an item renamed, moved or
// put in the Trash is found again.
class Bookmarks {
public:
    struct Resolved {
        std::filesystem::path url;
        // The item was found somewhere else than recorded, or the path now names a new file (a save by
        // rename): make the bookmark again from `url`.
        bool isStale = false;

        friend bool operator==(const Resolved&, const Resolved&) = default;
    };

    using ResolutionOptions = unsigned;
    static constexpr ResolutionOptions withoutUserInterface = 0x100;
    static constexpr ResolutionOptions withoutMounting = 0x200;
    static constexpr ResolutionOptions withSecurityScope = 0x400;
    // What resolve() uses by default: the path may mount its volume on the way.
    static constexpr ResolutionOptions defaultResolution = withoutUserInterface | withSecurityScope;
    // For checks that must not wake a volume: an unmounted volume fails instead of being mounted.
    static constexpr ResolutionOptions checkResolution = defaultResolution | withoutMounting;

    // A bookmark of the existing item at `path` (symbolic links resolved), made while holding a lease on
    // it. Throws FileError when the item cannot be examined.
    static std::vector<std::uint8_t> make(const std::filesystem::path& path);

    // Finds the bookmarked item: at its recorded path when it is still there (stale when the path now
    // names another file) or when a folder on the way may not be searched, else by identity in its old folder, then beneath its nearest surviving
    // ancestor, then in the Trash, each search bounded. Does not take a lease. Throws FileAccessError:
    // notABookmark or unsupportedBookmarkVersion for data that is no bookmark of ours, volumeNotMounted
    // (with withoutMounting) when its volume is not mounted, itemNotFound when the searches fail.
    static Resolved resolve(std::span<const std::uint8_t> data, ResolutionOptions options = defaultResolution);

    // Runs `body` while holding a lease on `path` from the shared pool; see ScopeManager::withAccess.
    template<typename Body>
    static decltype(auto) withAccess(const std::filesystem::path& path, Body&& body)
    {
        return ScopeManager::shared().withAccess(path, std::forward<Body>(body));
    }

    Bookmarks() = delete;
};

}
