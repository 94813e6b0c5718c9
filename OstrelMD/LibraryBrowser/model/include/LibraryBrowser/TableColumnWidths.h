#pragma once

#include <array>

namespace ostrel {

// The widths of the table's Place, Folder and Last Opened columns; the Name column, which expands,
// takes what they leave. While the names fit beside them the three keep their ideal widths; when the
// table is narrower they give way, each down to its least width, before a name is cut.
struct TableColumnWidths {
    static constexpr std::array<int, 3> ideal { 180, 240, 130 };
    static constexpr std::array<int, 3> least { 80, 100, 110 };

    // `available` is the table's width, `nameNeed` the width its widest name cell needs and
    // `openedNeed` the width the longest "Last Opened" text needs, all in pixels: a relative time
    // is never cut, so that column gives way no further than it. A table not laid out yet (no
    // width) gets the ideal widths.
    static std::array<int, 3> beside(int available, int nameNeed, int openedNeed = 0);
};

}
