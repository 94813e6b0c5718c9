// Opens arbitrary bytes as an archive and extracts every entry, whole and in pieces, under small
// limits so that a run stays fast; any crash, leak, undefined behaviour, or the two ways
// disagreeing, is a finding.
#include <DocumentKit/ZipReader.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ostrel;
    const ZipReader::Limits limits { 64, 1 << 20, 4 << 20, 200, 1 << 16 };
    try {
        ZipReader reader(Bytes(data, data + size), limits);
        for (const auto& entry : reader.entries()) {
            std::optional<Bytes> whole;
            try {
                whole = reader.data(entry);
            } catch (const ZipReader::Failure&) {
            }
            Bytes pieces;
            bool piecesRead = true;
            try {
                reader.readPieces(entry, [&](std::span<const std::uint8_t> piece) { pieces.insert(pieces.end(), piece.begin(), piece.end()); });
            } catch (const ZipReader::Failure&) {
                piecesRead = false;
            }
            if (whole.has_value() != piecesRead || (whole && *whole != pieces))
                std::abort();
        }
    } catch (const ZipReader::Failure&) {
    }
    return 0;
}
