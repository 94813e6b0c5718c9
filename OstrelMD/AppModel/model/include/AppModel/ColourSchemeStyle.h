#pragma once

#include <AppModel/ColourScheme.h>

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The style classes the reader window puts on its library sidebar, document list and document
// pane, so a colour scheme can paint their backgrounds.
inline constexpr std::string_view sidebarStyleClass = "ostrel-sidebar";
inline constexpr std::string_view contentStyleClass = "ostrel-content";
inline constexpr std::string_view detailStyleClass = "ostrel-detail";

// The style sheet that recolours the application's chrome with a palette: the accent as the tint
// of every control and the backgrounds of the three panes. Empty for none (the system scheme),
// which leaves the desktop's colours.
std::string colourSchemeStyleSheet(const std::optional<Palette>& palette);

// The colours of one half (light or dark) of a scheme's preview in the picker.
struct SchemePreview {
    Colour sidebar = 0;
    Colour page = 0;
    // The raised block on the page: `content` in light, `card` in dark.
    Colour block = 0;
    // None: the desktop's accent (the system scheme).
    std::optional<Colour> accent;
    // The text lines: a grey drawn at half opacity.
    Colour line = 0;
    double lineOpacity = 0.5;

    friend bool operator==(const SchemePreview&, const SchemePreview&) = default;
};

SchemePreview schemePreview(ColourScheme scheme, bool dark);

}
