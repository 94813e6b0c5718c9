#pragma once

#include <PlatformKit/GObjectPtr.h>

#include <gtk/gtk.h>

namespace ostrel {

// The application icon as drawn inside the application (splash, empty window), loaded from the
// built-in resources rather than looked up by name: a theme change makes named icons be looked
// up again, and the icon need not be installed.
GObjectPtr<GdkPaintable> applicationIcon();

}
