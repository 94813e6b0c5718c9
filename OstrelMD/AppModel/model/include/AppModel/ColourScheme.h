#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// A 24-bit sRGB colour, 0xRRGGBB (the top byte is zero).
using Colour = std::uint32_t;

// The chrome colours of one colour scheme in one variant (light or dark).
struct Palette {
    // The tint of the window's controls and the reader page's link colour.
    Colour accent = 0;
    // The library sidebar's background.
    Colour sidebar = 0;
    // The document list's background, and the raised blocks of the light reader page.
    Colour content = 0;
    // The document pane's and the reader page's background.
    Colour detail = 0;
    // Raised surfaces in the dark variant; white in every light variant.
    Colour card = 0;

    friend bool operator==(const Palette&, const Palette&) = default;
};

// The colour schemes the user picks from, in the picker's order. Stored by raw value under
// `colourSchemeKey`; system keeps the desktop's own colours.
enum class ColourScheme { system, slate, paper, sage, ocean, plum, graphite, midnight };

inline constexpr std::array<ColourScheme, 8> allColourSchemes { ColourScheme::system, ColourScheme::slate,
    ColourScheme::paper, ColourScheme::sage, ColourScheme::ocean, ColourScheme::plum, ColourScheme::graphite,
    ColourScheme::midnight };
inline constexpr std::string_view colourSchemeKey = "appearance.colourScheme";

std::string_view rawValue(ColourScheme scheme);
// Exact, case-sensitive match of the eight raw values; empty for anything else.
std::optional<ColourScheme> colourSchemeFromRawValue(std::string_view text);
// "Slate", and its description: "Cool blue grey".
std::string_view title(ColourScheme scheme);
std::string_view summary(ColourScheme scheme);

// The scheme's palette for the light or the dark appearance; none for system.
std::optional<Palette> palette(ColourScheme scheme, bool dark);

// "#RRGGBB" in upper-case hexadecimal, as the web pages and style sheets take it.
std::string cssColour(Colour colour);

}
