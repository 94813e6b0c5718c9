#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// The home folder as XdgPaths finds it ($HOME, else the user database: the folder the stores
// live under), without a trailing slash; empty when it is the root. Read on every call.
std::string homeFolderPath();

// `path` with "~" in place of `home` when it is that folder or lies below it; compared as plain
// text (no link resolution, case-sensitive). Any other path is returned unchanged.
std::string abbreviatedPath(std::string_view path, std::string_view home);

// The same against homeFolderPath().
std::string tildeAbbreviatedPath(std::string_view path);

// The path without its last component ("/a/b/c.md" -> "/a/b"; "/c.md" -> "/").
std::string parentPath(std::string_view path);

}
