#pragma once

namespace ostrel {

// Makes the application's built-in resources (its icon) available to GIO and the toolkit. Safe
// to call more than once.
void registerApplicationResources();

// The resource path of the application icon (scalable SVG, 128 x 128 at its natural size).
inline constexpr const char* applicationIconResource = "/org/ostrelmd/OstrelMD/icons/scalable/apps/org.ostrelmd.OstrelMD.svg";

}
