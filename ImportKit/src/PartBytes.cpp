/*
 * Offers a part's bytes in one way, whether they lie in memory or are read from the archive on
 * demand. When m_archive is set, only the head is kept and reads go to the archive; otherwise
 * m_piece points into memory that m_owner keeps alive.
 */
#include <ImportKit/PartBytes.h>

#include <algorithm>

namespace ostrel {

// m_piece refers to the bytes m_owner holds, so m_owner must be declared before it.
PartBytes::PartBytes(Bytes owned)
    : m_owner(std::make_shared<const Bytes>(std::move(owned)))
    , m_piece(*m_owner)
    , m_size(m_piece.size())
{
}

PartBytes::PartBytes(SharedBytes archive, std::span<const std::uint8_t> piece)
    : m_owner(std::move(archive))
    , m_piece(piece)
    , m_size(piece.size())
{
}

PartBytes::PartBytes(std::shared_ptr<const ZipReader> archive, const ZipReader::Entry& entry, PartCheck check)
    : m_size(std::size_t(entry.size))
    , m_archive(std::move(archive))
    , m_entry(entry)
{
    if (check == PartCheck::whenRead) {
        m_head = m_archive->head(m_entry, headSize);
        return;
    }
    // Reads the whole part now, so that an archive failure shows at construction, yet keeps no
    // more than headSize bytes.
    m_head.reserve(std::min(headSize, m_size));
    m_archive->readPieces(m_entry, [&](std::span<const std::uint8_t> piece) {
        // Falls to zero once the head is full; later pieces are read but not kept.
        std::size_t wanted = std::min(headSize - m_head.size(), piece.size());
        m_head.insert(m_head.end(), piece.begin(), piece.begin() + std::ptrdiff_t(wanted));
    });
}

std::span<const std::uint8_t> PartBytes::head() const
{
    if (m_archive)
        return m_head;
    return m_piece.first(std::min(headSize, m_piece.size()));
}

void PartBytes::readPieces(const std::function<void(std::span<const std::uint8_t>)>& consume) const
{
    if (m_archive)
        m_archive->readPieces(m_entry, consume);
    else if (!m_piece.empty())
        consume(m_piece);
}

Bytes PartBytes::bytes() const
{
    Bytes all;
    all.reserve(m_size);
    readPieces([&](std::span<const std::uint8_t> piece) { all.insert(all.end(), piece.begin(), piece.end()); });
    return all;
}

bool operator==(const PartBytes& left, const PartBytes& right)
{
    if (left.size() != right.size())
        return false;
    if (!left.m_archive && !right.m_archive)
        return std::ranges::equal(left.m_piece, right.m_piece);
    // The same entry of the same reader needs no reading; other pairs are loaded in full.
    if (left.m_archive == right.m_archive && left.m_entry == right.m_entry)
        return true;
    return left.bytes() == right.bytes();
}

}
