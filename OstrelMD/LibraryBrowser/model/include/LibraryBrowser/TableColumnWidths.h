#pragma once

#include <array>

namespace ostrel {

// The widths of the table's Place, Folder and Last Opened columns; the Name column, which expands,
// takes what they leave. While the names fit beside them the three keep their ideal widths; when the
// table is narrower they give way, each down to its least width, before a name is cut. Narrower
// still, they hide, Place first, then Folder, then Last Opened, rather than leave the names less
// than the room kept for them beside that column.
struct TableColumnWidths {
    static constexpr std::array<int, 3> ideal { 180, 240, 130 };
    static constexpr std::array<int, 3> least { 80, 100, 110 };
    // The Name column's room (with its cell's picture and padding) each column hides for: a name
    // cut there still wraps onto a second line, and the time of opening is worth more than where
    // a document lies.
    static constexpr std::array<int, 3> nameKept { 240, 240, 160 };

    // `available` is the table's width, `nameNeed` the width its widest name cell needs and
    // `openedNeed` the width the longest "Last Opened" text needs, all in pixels: a relative time
    // is never cut, so that column gives way no further than it. A hidden column's width is 0. A
    // table not laid out yet (no width) gets the ideal widths.
    static std::array<int, 3> beside(int available, int nameNeed, int openedNeed = 0);
};

}
