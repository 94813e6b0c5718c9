// Opens arbitrary bytes as an archive and extracts every entry, under small limits so that a
// run stays fast; any crash, leak or undefined behaviour is a finding.
#include <DocumentKit/ZipReader.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ostrel;
    const ZipReader::Limits limits { 64, 1 << 20, 4 << 20, 200, 1 << 16 };
    try {
        ZipReader reader(Bytes(data, data + size), limits);
        for (const auto& entry : reader.entries()) {
            try {
                (void)reader.data(entry);
            } catch (const ZipReader::Failure&) {
            }
        }
    } catch (const ZipReader::Failure&) {
    }
    return 0;
}
