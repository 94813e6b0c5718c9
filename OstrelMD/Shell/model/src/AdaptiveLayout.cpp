/*
 * Fits a window to its width: one function strips a title bar button layout for narrow windows,
 * the other decides which columns fit.
 */
#include <Shell/AdaptiveLayout.h>

#include <algorithm>

namespace ostrel {

std::string AdaptiveLayout::compactDecorationLayout(std::string_view layout)
{
    std::string kept;
    bool first = true;
    std::size_t start = 0;
    while (start <= layout.size()) {
        auto end = layout.find_first_of(",:", start);
        auto name = layout.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (name != "minimize" && name != "maximize") {
            // A comma goes only between names kept on the same side of the colon, so dropped names
            // leave none behind: "menu:minimize,maximize,close" becomes "menu:close".
            if (!first && !name.empty())
                kept += ',';
            kept += name;
            first = first && name.empty();
        }
        if (end == std::string_view::npos)
            break;
        if (layout[end] == ':') {
            kept += ':';
            first = true;
        }
        start = end + 1;
    }
    return kept;
}

AdaptiveLayout AdaptiveLayout::forWidth(int width, const ColumnNeeds& needs)
{
    AdaptiveLayout layout;
    const int document = needs.frame + std::max(needs.document, needs.halves);
    layout.sidebarFolded = width < std::max(sidebarWidth + readingWidth, needs.sidebar + document);
    // The outline goes before the sidebar does, so that narrowing never brings a column back.
    layout.outlineFits = width >= std::max(sidebarWidth + outlineWidth + readingWidth, needs.sidebar + document + needs.outline);
    layout.compact = width < compactWidth;
    // The sidebar's width is left out because it folds first: with frame 20, halves 600 and
    // sidebar 250, it is folded below 870, the halves stack below 620. Zero halves stack only when
    // compact.
    layout.halvesStacked = layout.compact || (needs.halves > 0 && width < needs.frame + needs.halves);
    return layout;
}

}
