#include <LibraryBrowser/TableColumnWidths.h>

#include <algorithm>

namespace ostrel {

std::array<int, 3> TableColumnWidths::beside(int available, int nameNeed, int openedNeed)
{
    auto lows = least;
    auto highs = ideal;
    lows[2] = std::max(lows[2], openedNeed);
    highs[2] = std::max(highs[2], lows[2]);
    if (available <= 0)
        return highs;
    std::array<bool, 3> shown { true, true, true };
    auto sum = [&](const std::array<int, 3>& widths) {
        int total = 0;
        for (std::size_t column = 0; column < widths.size(); ++column)
            total += shown[column] ? widths[column] : 0;
        return total;
    };
    // A name that needs less than the room kept keeps the room it needs.
    for (std::size_t column = 0; column < shown.size(); ++column) {
        if (available - sum(lows) >= std::min(std::max(0, nameNeed), nameKept[column]))
            break;
        shown[column] = false;
    }
    int idealSum = sum(highs);
    int leastSum = sum(lows);
    int room = available - std::max(0, nameNeed);
    std::array<int, 3> widths {};
    for (std::size_t column = 0; column < widths.size(); ++column) {
        if (!shown[column])
            continue;
        if (room >= idealSum)
            widths[column] = highs[column];
        else if (room <= leastSum)
            widths[column] = lows[column];
        else
            // Each column gives up the same share of what it has above its least.
            widths[column] = lows[column] + (highs[column] - lows[column]) * (room - leastSum) / (idealSum - leastSum);
    }
    if (room >= idealSum || room <= leastSum)
        return widths;
    // Rounding down leaves a pixel or two, given one by one to columns below their ideal, so the
    // columns fill the room.
    for (int given = sum(widths), column = 0; given < room; column = (column + 1) % 3) {
        auto index = static_cast<std::size_t>(column);
        if (shown[index] && widths[index] < highs[index]) {
            ++widths[index];
            ++given;
        }
    }
    return widths;
}

}
