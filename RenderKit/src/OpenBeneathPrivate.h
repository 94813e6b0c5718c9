#pragma once

#include <PlatformKit/FileDescriptor.h>

#include <string_view>

namespace ostrel::render {

// How a path beneath a folder is looked up: by the kernel in one call (openat2), or one
// component at a time, for kernels without it.
enum class BeneathLookup {
    kernel,
    componentWalk,
};

// Opens `relative` beneath the folder open as `folder`, read-only and without blocking,
// following no symbolic link at any component (the last included) and never leaving the
// folder: a path that is absolute, empty, or has an empty, "." or ".." component is refused.
// `kernel` falls back to the walk where the kernel lacks openat2. Owns nothing (a negative
// descriptor) on any failure. The result may be any kind of file; the caller checks.
FileDescriptor openBeneath(int folder, std::string_view relative, BeneathLookup lookup = BeneathLookup::kernel);

}
