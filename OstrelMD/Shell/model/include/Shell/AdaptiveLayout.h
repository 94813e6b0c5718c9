#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// The least widths the reader window's columns take as they are filled now, in pixels: the
// sidebar's column with its separator, the document's column, the outline's column beside it, and
// Split's halves side by side (0 outside Split); and what the window's own frame (a shadow, its
// borders) takes of the window's width beside them.
struct ColumnNeeds {
    int frame = 0;
    int sidebar = 0;
    int document = 0;
    int outline = 0;
    int halves = 0;
};

// What the reader window's columns do at a width. The sidebar stops taking a column of its own
// once the document would be left too little room beside it, and is then shown over the document
// on demand; the outline panel goes where the document would be squeezed by it. Narrower still the
// window is compact: the header's Forward button gives way (Go › Forward stays) so that the title
// keeps some room, the header keeps only Close of the window's own buttons, and a banner's buttons
// and Split's halves stand one above the other. What the columns hold can need more than the
// widths below (Split's two halves, a larger text): given their least widths, the columns give way
// wherever they would otherwise run past the window.
struct AdaptiveLayout {
    bool sidebarFolded = false;
    bool outlineFits = true;
    bool compact = false;
    bool halvesStacked = false;

    // The narrowest room a document is read in, and what the side columns take. The window's own
    // header needs about as much as the sidebar and that room, so a folded sidebar never makes a
    // window that the header then widens past the fold again.
    static constexpr int readingWidth = 540;
    static constexpr int sidebarWidth = 260;
    static constexpr int outlineWidth = 240;
    // The narrowest the window goes: the folded columns and the header's controls fit it.
    static constexpr int narrowestWidth = 360;
    // Below it the header is short of room for the title beside both history buttons.
    static constexpr int compactWidth = 480;

    // For a window `width` pixels wide, whose columns need `needs`.
    static AdaptiveLayout forWidth(int width, const ColumnNeeds& needs = {});
    // The desktop's order of the window's buttons ("menu:minimize,maximize,close") as a compact
    // header shows it: Minimize and Maximize left out, the rest kept in place.
    static std::string compactDecorationLayout(std::string_view layout);

    friend bool operator==(const AdaptiveLayout&, const AdaptiveLayout&) = default;
};

}
