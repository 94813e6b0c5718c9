// Reads arbitrary bytes as a Word document and writes the result as markdown. Seeds: any .docx.
#include <ImportKit/DocxReader.h>
#include <ImportKit/MarkdownWriter.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ostrel;
    try {
        DocxImport import = DocxReader::read(Bytes(data, data + size), "pictures");
        (void)MarkdownWriter::markdown(import.document);
    } catch (const DocxReader::Failure&) {
    }
    return 0;
}
