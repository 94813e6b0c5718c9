#pragma once

#include <filesystem>

namespace ostrel::paths {

// Absolute and lexically normal, without a trailing slash: "a/./b/../c/" in /x is "/x/a/c".
std::filesystem::path normalized(const std::filesystem::path& path);

// Whether `path` lies strictly beneath `folder`; trailing slashes do not count.
bool isBeneath(const std::filesystem::path& path, const std::filesystem::path& folder);

}
