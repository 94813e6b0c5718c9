#pragma once

#include <string_view>
#include <vector>

#include <sys/types.h>

namespace ostrel::testing {

// The running processes descended from this one whose command name (as the system keeps it, cut
// to 15 characters) begins with `commandPrefix`. Descendants rather than children: a helper such
// as a sandbox may start them on this process's behalf.
std::vector<pid_t> descendantProcesses(std::string_view commandPrefix);

}
