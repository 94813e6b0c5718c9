/*
 * Chooses drawing settings for a machine without a graphics device: the cairo renderer, unless the
 * caller already has a renderer set.
 */
#include <Shell/RendererChoice.h>

#include <string_view>
#include <system_error>

namespace ostrel {

namespace {

// A device folder holds a few nodes per card; more entries than this are not looked at.
constexpr int kMaxEntries = 256;

bool isDeviceNode(std::string_view name)
{
    return name.starts_with("card") || name.starts_with("renderD");
}

}

bool hasGraphicsDevice(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    int seen = 0;
    // The error_code forms don't throw: a folder that is missing or can't be read ends the loop at
    // once and counts as holding no device.
    for (; !error && entries != std::filesystem::directory_iterator() && seen < kMaxEntries; entries.increment(error), ++seen) {
        if (isDeviceNode(entries->path().filename().native()))
            return true;
    }
    return false;
}

SoftwareDrawing softwareDrawing(const char* renderer, const char* displayFlags, const std::filesystem::path& deviceFolder)
{
    if (renderer || hasGraphicsDevice(deviceFolder))
        return {};
    SoftwareDrawing drawing;
    drawing.renderer = "cairo";
    // Display flags that are already set are left alone; only the renderer is then filled in.
    if (!displayFlags)
        drawing.displayFlags = "gl-disable";
    return drawing;
}

}
