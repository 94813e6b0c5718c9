#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ostrel {

// How the toolkit draws, decided before the first window is made. Without a graphics device the
// toolkit's GL runs on the software rasteriser: loading and setting it up (when the display is
// opened, and again for the first window's renderer) costs more than drawing the window through
// cairo. A machine with a device keeps the toolkit's choices, and so does a user who named a
// renderer (GSK_RENDERER, even empty) or set the toolkit's own debug flags (GDK_DEBUG).
struct SoftwareDrawing {
    // For GSK_RENDERER and GDK_DEBUG; none leaves the variable as it is.
    std::optional<std::string> renderer;
    std::optional<std::string> displayFlags;

    friend bool operator==(const SoftwareDrawing&, const SoftwareDrawing&) = default;
};

// `renderer` and `displayFlags` are the environment's GSK_RENDERER and GDK_DEBUG (null when unset);
// `deviceFolder` is where graphics device nodes appear (/dev/dri).
SoftwareDrawing softwareDrawing(const char* renderer, const char* displayFlags, const std::filesystem::path& deviceFolder);

// Whether `folder` holds a graphics device node ("card…" or "renderD…"); looks at a bounded
// number of entries.
bool hasGraphicsDevice(const std::filesystem::path& folder);

}
