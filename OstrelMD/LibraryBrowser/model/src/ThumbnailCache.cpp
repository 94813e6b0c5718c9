/*
 * Holds thumbnails within a byte budget and drops the least recently used first. m_uses lists
 * targets from newest to oldest use, and every slot in m_entries points to its own place there.
 */
#include <LibraryBrowser/ThumbnailCache.h>

namespace ostrel {

namespace {

std::size_t sizeOf(const ThumbnailCache::Entry& entry)
{
    return entry.image ? entry.image->byteSize() : 0;
}

}

ThumbnailCache::ThumbnailCache(std::size_t budget)
    : m_budget(budget)
{
}

std::optional<ThumbnailCache::Entry> ThumbnailCache::find(const LibraryDocument::Target& target)
{
    auto slot = m_entries.find(target);
    if (slot == m_entries.end())
        return std::nullopt;
    // splice moves the node itself, so the slot's iterator stays valid.
    m_uses.splice(m_uses.begin(), m_uses, slot->second.use);
    return slot->second.entry;
}

void ThumbnailCache::store(const LibraryDocument::Target& target, Entry entry)
{
    if (auto old = m_entries.find(target); old != m_entries.end())
        drop(old);
    std::size_t size = sizeOf(entry);
    // Too large to keep even alone; the old entry is gone by now.
    if (size > m_budget)
        return;
    while (m_bytes + size > m_budget && !m_uses.empty())
        drop(m_entries.find(m_uses.back()));
    m_uses.push_front(target);
    m_entries.emplace(target, Slot { std::move(entry), m_uses.begin() });
    m_bytes += size;
}

void ThumbnailCache::drop(std::map<LibraryDocument::Target, Slot>::iterator slot)
{
    m_bytes -= sizeOf(slot->second.entry);
    m_uses.erase(slot->second.use);
    m_entries.erase(slot);
}

}
