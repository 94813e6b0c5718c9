#pragma once

#include <PlatformKit/Uuid.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace ostrel {

// Rows of a list found by a hash of their key, in one flat table: no allocation per row and no
// key copies. The caller hashes keys and tells whether a row holds a key. Open addressing with
// linear probing, kept at most half full.
class RowIndex {
public:
    void reserve(std::size_t count)
    {
        std::size_t wanted = std::bit_ceil(std::max<std::size_t>(16, count * 2));
        if (wanted > m_slots.size())
            rehash(wanted);
    }

    // The row whose key `matches` says is the one hashed to `hash`; none when no row is.
    template<class Matches>
    std::optional<std::size_t> find(std::uint64_t hash, Matches&& matches) const
    {
        if (m_slots.empty())
            return std::nullopt;
        std::uint32_t tag = tagOf(hash);
        std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = tag & mask;; slot = (slot + 1) & mask) {
            const Slot& entry = m_slots[slot];
            if (!entry.row)
                return std::nullopt;
            if (entry.tag == tag && matches(entry.row - 1))
                return entry.row - 1;
        }
    }

    // Adds a row (below 2^32 - 1); the caller has made sure no row holds the same key.
    void insert(std::uint64_t hash, std::size_t row)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            rehash(std::max<std::size_t>(16, m_slots.size() * 2));
        place(tagOf(hash), static_cast<std::uint32_t>(row + 1));
        ++m_count;
    }

private:
    // Eight bytes a slot, so the table of a large library stays small in the cache: a 32-bit
    // digest of the hash, which also picks the slot, and the row.
    struct Slot {
        std::uint32_t tag = 0;
        // The row plus one; zero marks an empty slot.
        std::uint32_t row = 0;
    };

    static std::uint32_t tagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash ^ (hash >> 32)); }

    void place(std::uint32_t tag, std::uint32_t storedRow)
    {
        std::size_t mask = m_slots.size() - 1;
        std::size_t slot = tag & mask;
        while (m_slots[slot].row)
            slot = (slot + 1) & mask;
        m_slots[slot] = { tag, storedRow };
    }

    void rehash(std::size_t size)
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(size, Slot {});
        for (const auto& entry : old) {
            if (entry.row)
                place(entry.tag, entry.row);
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

// Identifiers as the row index hashes them: the standard hash, whose low bits are meant to be
// taken modulo a prime, finished so every bit depends on every input bit (the index takes
// the low bits as they are).
inline std::uint64_t mixedHash(const Uuid& uuid)
{
    std::uint64_t value = std::hash<Uuid>()(uuid);
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDULL;
    value ^= value >> 33;
    value *= 0xC4CEB9FE1A85EC53ULL;
    value ^= value >> 33;
    return value;
}

// Text as the row index hashes it: eight bytes a step, as paths are long and Home hashes one
// per document. For in-memory tables only, never stored.
inline std::uint64_t textHash(std::string_view text)
{
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ULL;
    std::uint64_t value = text.size() * multiplier;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        value = (value ^ word) * multiplier;
        value ^= value >> 32;
    }
    std::uint64_t tail = 0;
    if (at < text.size())
        std::memcpy(&tail, text.data() + at, text.size() - at);
    value = (value ^ tail) * multiplier;
    value ^= value >> 29;
    return value;
}

}
