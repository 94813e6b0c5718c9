/*
 * Maps an image's content type to a file extension, ignoring case and giving nothing for types
 * other than PNG, JPEG and GIF.
 */
#include <ExportKit/DocxImage.h>

#include <algorithm>
#include <cctype>

namespace ostrel {

std::optional<std::string> DocxImage::fileExtension() const
{
    std::string type = contentType;
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (type == "image/png")
        return "png";
    if (type == "image/jpeg" || type == "image/jpg")
        return "jpeg";
    if (type == "image/gif")
        return "gif";
    return std::nullopt;
}

}
