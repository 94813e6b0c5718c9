#pragma once

#include <PlatformKit/Uuid.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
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
        std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const Slot& entry = m_slots[slot];
            if (!entry.row)
                return std::nullopt;
            if (entry.hash == hash && matches(entry.row - 1))
                return entry.row - 1;
        }
    }

    // Adds a row; the caller has made sure no row holds the same key.
    void insert(std::uint64_t hash, std::size_t row)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            rehash(std::max<std::size_t>(16, m_slots.size() * 2));
        place(hash, row + 1);
        ++m_count;
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        // The row plus one; zero marks an empty slot.
        std::size_t row = 0;
    };

    void place(std::uint64_t hash, std::size_t storedRow)
    {
        std::size_t mask = m_slots.size() - 1;
        std::size_t slot = hash & mask;
        while (m_slots[slot].row)
            slot = (slot + 1) & mask;
        m_slots[slot] = { hash, storedRow };
    }

    void rehash(std::size_t size)
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(size, Slot {});
        for (const auto& entry : old) {
            if (entry.row)
                place(entry.hash, entry.row);
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

// Identifiers as the row index hashes them.
inline std::uint64_t mixedHash(const Uuid& uuid)
{
    return std::hash<Uuid>()(uuid);
}

}
