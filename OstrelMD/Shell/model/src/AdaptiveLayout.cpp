#include <Shell/AdaptiveLayout.h>

namespace ostrel {

AdaptiveLayout AdaptiveLayout::forWidth(int width)
{
    AdaptiveLayout layout;
    layout.sidebarFolded = width < sidebarWidth + readingWidth;
    // The outline goes before the sidebar does, so that narrowing never brings a column back.
    layout.outlineFits = width >= sidebarWidth + outlineWidth + readingWidth;
    return layout;
}

}
