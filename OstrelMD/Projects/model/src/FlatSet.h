#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace ostrel {

// An insert-only hash set in one array (open addressing, linear probing): one cache line per
// lookup where a node-based set chases pointers. For large one-off passes over the library.
template<typename Key, typename Hash = std::hash<Key>>
class FlatSet {
public:
    explicit FlatSet(std::size_t expected)
    {
        std::size_t capacity = 16;
        while (capacity < expected * 2)
            capacity *= 2;
        m_slots.resize(capacity);
    }

    // False when the key was there already.
    bool insert(const Key& key)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        return place(key);
    }

    bool contains(const Key& key) const
    {
        std::size_t mask = m_slots.size() - 1;
        for (std::size_t index = Hash()(key) & mask;; index = (index + 1) & mask) {
            const auto& slot = m_slots[index];
            if (!slot)
                return false;
            if (*slot == key)
                return true;
        }
    }

private:
    bool place(const Key& key)
    {
        std::size_t mask = m_slots.size() - 1;
        for (std::size_t index = Hash()(key) & mask;; index = (index + 1) & mask) {
            auto& slot = m_slots[index];
            if (!slot) {
                slot = key;
                ++m_size;
                return true;
            }
            if (*slot == key)
                return false;
        }
    }

    void grow()
    {
        std::vector<std::optional<Key>> old(m_slots.size() * 2);
        old.swap(m_slots);
        m_size = 0;
        for (const auto& slot : old) {
            if (slot)
                place(*slot);
        }
    }

    std::vector<std::optional<Key>> m_slots;
    std::size_t m_size = 0;
};

}
