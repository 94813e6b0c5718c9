#pragma once

#include <filesystem>
#include <optional>

namespace ostrel {

// Why the running application cannot update itself where it is installed.
enum class InstallLocationProblem { translocated, readOnlyVolume };

// "translocated" for a path through a translocated copy; "readOnlyVolume" when the folder lies
// on a read-only file system or this user cannot write to it; none otherwise, and when the
// folder cannot be examined.
std::optional<InstallLocationProblem> installLocationProblem(const std::filesystem::path& folder);

// The folder the running program was started from.
std::filesystem::path applicationFolder();

}
