#pragma once

namespace ostrel {

// A reading position: the source line of the element at the top of the view and a fraction
// (0 to 1) within that element.
struct ReaderAnchor {
    int line = 0;
    double offset = 0;

    friend bool operator==(const ReaderAnchor&, const ReaderAnchor&) = default;
};

}
