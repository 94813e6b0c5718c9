#pragma once

#include <DocumentKit/Bytes.h>
#include <DocumentKit/ZipReader.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::testing {

Bytes bytesOf(std::string_view text);
std::string textOf(const Bytes& bytes);
Bytes deflateRaw(const Bytes& data);

// `archive` opened from a file of its own (already unlinked), read through the descriptor.
ZipReader fileReader(const Bytes& archive, const ZipReader::Limits& limits = ZipReader::Limits::standard);

// One entry of a hand-built archive. Every field that a hostile archive might get wrong can be
// set on its own; unset fields follow from the data.
struct RawEntry {
    std::string name;
    Bytes data; // the uncompressed content
    bool deflate = false;
    std::uint16_t flags = 0;
    std::optional<std::uint16_t> method;
    std::optional<std::uint32_t> crc;
    std::optional<std::uint64_t> size;
    std::optional<std::uint64_t> compressedSize;
    std::optional<Bytes> stored; // bytes after the local header, replacing the (deflated) data
    std::optional<std::string> localName;
    std::optional<std::uint16_t> localMethod;
    std::optional<std::uint64_t> headerOffset; // points the directory record elsewhere
    std::uint16_t diskStart = 0;
    bool zip64 = false; // saturate the sizes and offset and carry them in a Zip64 extra field
    bool dataDescriptor = false; // flag bit 3, zeros in the local header, a descriptor after the data
    Bytes centralExtra;
};

struct RawArchive {
    std::vector<RawEntry> entries;
    std::string comment;
    Bytes trailing; // bytes after the end record
    std::optional<std::uint16_t> declaredCount;
    std::uint16_t diskNumber = 0;
    std::uint16_t directoryDisk = 0;
    bool zip64End = false; // Zip64 end record and locator, with saturated classic fields
    std::uint32_t zip64Disks = 1;

    Bytes build() const;
};

RawEntry rawEntry(std::string name, Bytes data, bool deflate = false);
RawArchive rawArchive(std::vector<RawEntry> entries);

}
