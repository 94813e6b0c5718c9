#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// The account's home folder from the user database (getpwuid), else $HOME, without a trailing
// slash; computed once. The one lookup of the home folder.
const std::string& homeFolderPath();

// `path` with "~" in place of `home` when it is that folder or lies below it; compared as plain
// text (no link resolution, case-sensitive). Any other path is returned unchanged.
std::string abbreviatedPath(std::string_view path, std::string_view home);

// The same against the process's own $HOME (read on every call), as the match rows show paths.
std::string tildeAbbreviatedPath(std::string_view path);

// The path without its last component ("/a/b/c.md" -> "/a/b"; "/c.md" -> "/").
std::string parentPath(std::string_view path);

}
