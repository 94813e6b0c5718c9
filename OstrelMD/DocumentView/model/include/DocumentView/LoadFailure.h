#pragma once

#include <exception>
#include <string>

namespace ostrel {

// How the pane's load treats a failure of locating or reading a local document.
enum class LoadFailure {
    // The library store reports the file missing.
    missing,
    // The file exists but may not be read (EACCES, EPERM).
    noPermission,
    other,
};

LoadFailure classifyLoadFailure(std::exception_ptr failure);
// The failure's own description, for the log.
std::string describeLoadFailure(std::exception_ptr failure);

}
