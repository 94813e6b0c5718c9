#pragma once

#include <DocumentKit/Bytes.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace ostrel {

// The bytes of a package part: a buffer of their own, or the piece of the archive that holds
// them unchanged, which they keep alive. A picture stored in a 50 MB document is then never
// copied out of it. Immutable; copies share the bytes.
class PartBytes {
public:
    PartBytes() = default;
    PartBytes(Bytes owned);
    // `piece` must lie inside `*archive`.
    PartBytes(SharedBytes archive, std::span<const std::uint8_t> piece);

    std::span<const std::uint8_t> span() const { return m_piece; }
    const std::uint8_t* data() const { return m_piece.data(); }
    std::size_t size() const { return m_piece.size(); }
    bool empty() const { return m_piece.empty(); }
    auto begin() const { return m_piece.begin(); }
    auto end() const { return m_piece.end(); }

    friend bool operator==(const PartBytes& left, const PartBytes& right)
    {
        return std::ranges::equal(left.m_piece, right.m_piece);
    }

private:
    SharedBytes m_owner;
    std::span<const std::uint8_t> m_piece;
};

}
