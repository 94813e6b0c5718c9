#pragma once

#include <string>

namespace ostrel {

// A heading as a page or the script renderer reports it.
struct RenderedHeading {
    int level = 0;
    std::string text;
    std::string id;
    int line = 0;

    friend bool operator==(const RenderedHeading&, const RenderedHeading&) = default;
};

}
