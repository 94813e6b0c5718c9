#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// SHA-256 of the bytes as 64 lowercase hexadecimal digits.
// FIXME: use PlatformKit's SHA-256 helper once it exists.
std::string contentHash(std::string_view bytes);

// Whether `text` has the shape of a content hash (64 lowercase hexadecimal digits), so it can
// safely name a file.
bool isContentHash(std::string_view text);

}
