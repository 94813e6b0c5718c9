#pragma once

#include <LibraryBrowser/PixelBuffer.h>

#include <AppModel/LibraryDocument.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel {

// A drawn card picture: premultiplied ARGB, 32 bits per pixel in native byte order (Cairo's
// ARGB32 layout).
struct ThumbnailImage {
    int width = 0;
    int height = 0;
    int stride = 0;
    PixelBuffer pixels;

    std::size_t byteSize() const { return pixels.size(); }
};

using FileTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// The card pictures drawn so far, with the file's modification date when each was drawn. Kept
// within a byte budget: storing past it drops the pictures used longest ago, which are drawn
// again when their cards come back into view.
class ThumbnailCache {
public:
    struct Entry {
        std::optional<FileTime> modified;
        std::shared_ptr<const ThumbnailImage> image;
    };

    // About 75 whole pages. Cards on screen hold copies of the size they show, so the cache only
    // spares drawing for cards scrolled back to: three screenfuls of a 1100 by 800 window. The
    // screen's copies and the renderer still fit beside it in 64 MiB.
    static constexpr std::size_t defaultBudget = 48u << 20;

    explicit ThumbnailCache(std::size_t budget = defaultBudget);

    // The entry for a target, now the most recently used; none when it was never stored or
    // has been dropped.
    std::optional<Entry> find(const LibraryDocument::Target& target);
    // Stores or replaces the entry. A picture larger than the whole budget is not kept.
    void store(const LibraryDocument::Target& target, Entry entry);

    std::size_t bytes() const { return m_bytes; }
    std::size_t count() const { return m_entries.size(); }
    std::size_t budget() const { return m_budget; }

private:
    struct Slot {
        Entry entry;
        std::list<LibraryDocument::Target>::iterator use;
    };
    void drop(std::map<LibraryDocument::Target, Slot>::iterator slot);

    std::size_t m_budget;
    std::size_t m_bytes = 0;
    std::map<LibraryDocument::Target, Slot> m_entries;
    // Most recently used first.
    std::list<LibraryDocument::Target> m_uses;
};

}
