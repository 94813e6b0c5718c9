#include <LibraryBrowser/TableColumnWidths.h>

#include <algorithm>
#include <numeric>

namespace ostrel {

std::array<int, 3> TableColumnWidths::beside(int available, int nameNeed, int openedNeed)
{
    auto lows = least;
    auto highs = ideal;
    lows[2] = std::max(lows[2], openedNeed);
    highs[2] = std::max(highs[2], lows[2]);
    int idealSum = std::accumulate(highs.begin(), highs.end(), 0);
    int leastSum = std::accumulate(lows.begin(), lows.end(), 0);
    int room = available - std::max(0, nameNeed);
    if (available <= 0 || room >= idealSum)
        return highs;
    if (room <= leastSum)
        return lows;
    // Each column gives up the same share of what it has above its least.
    std::array<int, 3> widths {};
    int given = 0;
    for (std::size_t column = 0; column < widths.size(); ++column) {
        int spare = highs[column] - lows[column];
        widths[column] = lows[column] + spare * (room - leastSum) / (idealSum - leastSum);
        given += widths[column];
    }
    // Rounding down leaves a pixel or two, given one by one to columns below their ideal, so the
    // columns fill the room.
    for (std::size_t column = 0; given < room; column = (column + 1) % widths.size()) {
        if (widths[column] < highs[column]) {
            ++widths[column];
            ++given;
        }
    }
    return widths;
}

}
