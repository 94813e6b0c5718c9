#pragma once

#include <RenderKit/ThumbnailText.h>

#include <cairo.h>

#include <string_view>

namespace ostrel {

// Draws a ThumbnailText as a small white page: the title large, headings bold, code in a grey
// fixed-pitch face. Stateless; safe on any thread with its own context.
class ThumbnailDrawing {
public:
    struct Size {
        double width = 0;
        double height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };
    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
    };
    // The sizes that depend on the page width (narrow pages below 80 get larger type).
    struct Measures {
        double inset = 0;
        double largestTitleSize = 0;
        double bodySize = 0;
        double headingSize = 0;
    };

    // Width divided by height of a page.
    static constexpr double aspect = 0.78;

    // The largest page of the aspect that fits in `size`.
    static Size pageSize(Size fitting);
    static Measures measures(double width);
    // The title size on a page of `width`: its longest word fills 98 percent of the text width, up
    // to the largest title size.
    static double titleSize(std::string_view title, double width);
    static void draw(const ThumbnailText& text, Rect rect, cairo_t* context);

    // The typographic width of the title's longest word at size 1.
    static double longestWordWidth(std::string_view title);
};

}
