#pragma once

namespace ostrel {

// The PDF reader (poppler) is opened when a printed PDF is first read back for its links, not
// when the program starts (ondemand/PopplerOnDemand.cpp): only exporting uses it.
namespace PopplerLibrary {

// Whether the library is there to be used, opening it if need be. When it is not, calling its
// functions stops the program.
bool usable();

}

}
