#pragma once

#include <DocumentKit/Bytes.h>
#include <DocumentKit/ZipReader.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace ostrel {

// When a part left in its archive file is checked against its size and CRC-32: as soon as it is
// found, or only each time its pieces are read (what is found then is its first bytes).
enum class PartCheck { whenFound, whenRead };

// The bytes of a package part: a buffer of their own, the piece of the archive that holds them
// unchanged (which they keep alive), or, for an archive read from a file, the entry itself,
// read again when asked for. A picture stored in a 50 MB document is then never copied out of
// it, nor held in memory at all. Immutable; copies share the bytes.
class PartBytes {
public:
    // Enough to tell a picture's format.
    static constexpr std::size_t headSize = 512;

    PartBytes() = default;
    PartBytes(Bytes owned);
    // `piece` must lie inside `*archive`.
    PartBytes(SharedBytes archive, std::span<const std::uint8_t> piece);
    // An entry of an archive read from a file; reads its first bytes, and reads it through to
    // check it when `check` says so. Throws ZipReader::Failure as ZipReader::readPieces() does.
    PartBytes(std::shared_ptr<const ZipReader> archive, const ZipReader::Entry& entry, PartCheck check);

    // The bytes when they are in memory; empty for an entry left in its file (use readPieces()).
    std::span<const std::uint8_t> span() const { return m_piece; }
    const std::uint8_t* data() const { return m_piece.data(); }
    auto begin() const { return m_piece.begin(); }
    auto end() const { return m_piece.end(); }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // The first headSize bytes, or all when there are fewer.
    std::span<const std::uint8_t> head() const;

    // Hands every byte to `consume` in order, in pieces. An entry left in its file is read and
    // checked again: throws ZipReader::Failure when the file changed since.
    void readPieces(const std::function<void(std::span<const std::uint8_t>)>& consume) const;

    // Every byte in one buffer; an entry left in its file is read for that (see readPieces()).
    Bytes bytes() const;

    // Compares the bytes; an entry left in its file is read for that (see readPieces()).
    friend bool operator==(const PartBytes& left, const PartBytes& right);

private:
    SharedBytes m_owner;
    std::span<const std::uint8_t> m_piece;
    std::size_t m_size = 0;
    std::shared_ptr<const ZipReader> m_archive;
    ZipReader::Entry m_entry;
    Bytes m_head;
};

}
