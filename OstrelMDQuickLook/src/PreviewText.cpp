/*
 * Reads a file's bytes under a size limit and decodes them to text.
 */
#include "PreviewText.h"

#include <FileAccessKit/CoordinatedFile.h>
#include <FileAccessKit/DecodedText.h>

namespace ostrel {

std::string readPreviewText(const std::filesystem::path& file)
{
    auto bytes = CoordinatedFile::read(file, maximumPreviewBytes);
    return DecodedText::decode(bytes).text();
}

}
