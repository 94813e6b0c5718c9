#pragma once

#include <HistoryKit/FileVersion.h>

#include <string>
#include <string_view>

namespace ostrel {

// One version's bytes as a document the file chooser saves.
struct VersionCopy {
    std::string data;

    // "text/markdown", the content type every copy is saved as.
    static std::string_view contentType();
    // The copy's default file name: the version's file name without its extension, a space, and
    // its abbreviated date and short time with ":" turned into ".". "/" and NUL, which the locale's
    // format could bring in and no file name may hold, are left out.
    static std::string defaultName(const FileVersion& version);

    friend bool operator==(const VersionCopy&, const VersionCopy&) = default;
};

}
