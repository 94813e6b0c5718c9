#pragma once

#include <AppModel/ColourScheme.h>

namespace ostrel {

// The smallest contrast ratio a link colour keeps against its background.
inline constexpr double minimumLinkContrast = 4.5;

// Relative luminance of an sRGB colour, as WCAG 2 defines it (0.03928 threshold).
double relativeLuminance(Colour colour);
// (lighter + 0.05) / (darker + 0.05).
double contrastRatio(Colour first, Colour second);

// `colour` unchanged when it already has `minimumLinkContrast` against `background`; otherwise
// mixed toward white (`towardWhite`) or black in steps of 0.05 until it has, or until it is the
// pure target.
Colour contrastAdjusted(Colour colour, Colour background, bool towardWhite);

}
