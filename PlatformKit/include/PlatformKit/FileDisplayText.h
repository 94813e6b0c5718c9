#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// A file name or path as text for a person, and for every place that holds only UTF-8: widgets
// and accessible names, GLib strings (GVariant, action targets, settings), pages and the log.
// Names on Linux are bytes: valid UTF-8 comes back unchanged, other bytes are read in the
// encoding GLib's G_FILENAME_ENCODING names, and what still is not text becomes U+FFFD. The
// result never fails, and it never names the file again: open, write and compare by the bytes.
std::string fileDisplayText(std::string_view nameOrPath);

}
