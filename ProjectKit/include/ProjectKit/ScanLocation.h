#pragma once

#include <filesystem>

namespace ostrel {

// Where a document's file is, with the folder (or file) whose scope covers it.
struct ScanLocation {
    std::filesystem::path url;
    std::filesystem::path scope;

    friend bool operator==(const ScanLocation&, const ScanLocation&) = default;
};

}
