#pragma once

namespace ostrel {

// WebKit is opened on its first use, not when the program starts: with the hundred libraries it
// brings, loading and binding it was most of the time before main, and the first window shows no
// web page. The web-view code calls WebKit as usual; the functions it calls are defined in this
// program (WebKitOnDemand.cpp) and forward to the library, opening it on the first call. When it
// cannot be opened, the program stops and says why.
namespace WebKitLibrary {

// Opens WebKit on a thread of its own, so that the first page shown does not wait for it.
void openInBackground();
// Whether WebKit has been opened: before then no web view exists.
bool isOpen();

}

}
