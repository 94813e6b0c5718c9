#pragma once

#include <string_view>

namespace ostrel {

// Whether `text` is, exactly as written, a URI reference of RFC 3986 (a URI or a relative
// reference): nothing outside the allowed ASCII characters, every "%" followed by two hex
// digits, and the parts in their grammar. No encoding is added and nothing is normalised.
bool isUriReference(std::string_view text);

}
