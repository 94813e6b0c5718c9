#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::github {

// Standard alphabet, padded.
std::string base64Encode(std::string_view bytes);
// Empty when the text is not padded standard Base64.
std::optional<std::string> base64Decode(std::string_view text);

}
