/*
 * Turns a palette into style sheet text, and a scheme into the few colours of its preview. Both
 * work without a palette: the sheet is then empty, and the preview falls back to fixed greys and
 * leaves its accent as it was constructed.
 */
#include <AppModel/ColourSchemeStyle.h>

#include <AppModel/ColourContrast.h>

#include <cmath>

namespace ostrel {

namespace {

Colour grey(double white)
{
    // The same level goes into all three channels: 0.2 gives 51, so the colour is 0x333333.
    auto level = static_cast<Colour>(std::lround(white * 255));
    return (level << 16) | (level << 8) | level;
}

}

std::string colourSchemeStyleSheet(const std::optional<Palette>& palette)
{
    if (!palette)
        return {};
    const auto accent = cssColour(palette->accent);
    // Text on an accent-coloured button: whichever of white and black reads better.
    const Colour onAccent = contrastRatio(0xFFFFFF, palette->accent) >= contrastRatio(0x000000, palette->accent)
        ? 0xFFFFFF
        : 0x000000;
    std::string sheet;
    sheet += "@define-color accent_color " + accent + ";\n";
    sheet += "@define-color accent_bg_color " + accent + ";\n";
    sheet += "@define-color accent_fg_color " + cssColour(onAccent) + ";\n";
    // Holds the sheet by reference, so each call below appends one rule to it.
    auto background = [&](std::string_view styleClass, Colour colour) {
        sheet += "." + std::string(styleClass) + " { background-color: " + cssColour(colour) + "; }\n";
    };
    background(sidebarStyleClass, palette->sidebar);
    background(contentStyleClass, palette->content);
    background(detailStyleClass, palette->detail);
    return sheet;
}

SchemePreview schemePreview(ColourScheme scheme, bool dark)
{
    SchemePreview preview;
    preview.line = grey(dark ? 0.85 : 0.2);
    // A scheme without a palette for this appearance goes on to the greys below.
    if (auto colours = palette(scheme, dark)) {
        preview.sidebar = colours->sidebar;
        preview.page = colours->detail;
        preview.block = dark ? colours->card : colours->content;
        preview.accent = colours->accent;
        return preview;
    }
    preview.sidebar = grey(dark ? 0.17 : 0.9);
    preview.page = grey(dark ? 0.09 : 1.0);
    preview.block = grey(dark ? 0.13 : 0.96);
    return preview;
}

}
