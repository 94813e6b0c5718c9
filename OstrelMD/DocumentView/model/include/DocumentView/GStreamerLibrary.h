#pragma once

namespace ostrel {

// GStreamer, which only the key sounds use, is opened when they first start rather than with the
// program: the first window does not wait for the loader to map it. The functions the program
// calls are defined inside it (GStreamerOnDemand.cpp) and forward to the library.
namespace GStreamerLibrary {

// Whether the library can be opened and has what the key sounds call; opens it. When it cannot,
// the log says why and nothing of it may be called.
bool usable();

}

}
