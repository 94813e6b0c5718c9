#pragma once

#include <nlohmann/json.hpp>

namespace ostrel {

// A reading position: the source line of the element at the top of the view and a fraction
// (0 to 1) within that element.
struct ReaderAnchor {
    int line = 0;
    double offset = 0;

    // The anchor object of the pages: {"line": integer, "offset": number}.
    nlohmann::json scriptValue() const { return { { "line", line }, { "offset", offset } }; }

    friend bool operator==(const ReaderAnchor&, const ReaderAnchor&) = default;
};

}
