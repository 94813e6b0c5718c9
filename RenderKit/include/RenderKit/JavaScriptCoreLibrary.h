#pragma once

namespace ostrel {

// The script engine's library is opened when a script first runs here or when WebKit, which
// depends on it, opens, not with the program: the first window does not wait for the loader to map
// it. The functions the program calls are defined inside it (JavaScriptCoreOnDemand.cpp) and
// forward to the library.
namespace JavaScriptCoreLibrary {

// Opens it now, making the engine settings asked for so far first; nothing when it is open.
void open();
// An engine setting, made before the engine first runs: as the library opens, or at once when it
// is open already. False when the engine refused it (then or at the opening: the log says so).
bool setBoolean(const char* option, bool value);
bool setUnsigned(const char* option, unsigned value);
// A function of the library outside its interface, opening it; null when it has none.
void* find(const char* name);

}

}
