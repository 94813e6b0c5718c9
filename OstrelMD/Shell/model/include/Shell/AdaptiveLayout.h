#pragma once

namespace ostrel {

// What the reader window's columns do at a width. The sidebar stops taking a column of its own
// once the document would be left too little room beside it, and is then shown over the document
// on demand; the outline panel goes where the document would be squeezed by it.
struct AdaptiveLayout {
    bool sidebarFolded = false;
    bool outlineFits = true;

    // The narrowest room a document is read in, and what the side columns take. The window's own
    // header needs about as much as the sidebar and that room, so a folded sidebar never makes a
    // window that the header then widens past the fold again.
    static constexpr int readingWidth = 540;
    static constexpr int sidebarWidth = 260;
    static constexpr int outlineWidth = 240;

    // For a window `width` pixels wide.
    static AdaptiveLayout forWidth(int width);

    friend bool operator==(const AdaptiveLayout&, const AdaptiveLayout&) = default;
};

}
