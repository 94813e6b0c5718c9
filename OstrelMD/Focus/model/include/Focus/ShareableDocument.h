#pragma once

#include <ProjectKit/FileLocation.h>

#include <optional>
#include <string>

namespace ostrel {

// A loaded document as the share commands hand it out: where it lies, and for a GitHub
// document the fetched contents, which are shared instead of the file.
struct ShareableDocument {
    FileLocation location;
    std::optional<std::string> bytes;

    friend bool operator==(const ShareableDocument&, const ShareableDocument&) = default;
};

}
