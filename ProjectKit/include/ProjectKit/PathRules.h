#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The form in which the library stores and compares every absolute path: absolute, with "."
// and ".." gone and symbolic links resolved (as far as the path exists), without a trailing
// "/" except for "/" itself.
std::string normalisedPath(const std::filesystem::path& path);

// "device:inode" of the item at `path` (symbolic links followed), both in decimal; empty when
// its status cannot be read.
std::optional<std::string> fileIdentity(const std::string& path);

// Whether `path` equals `folder` or lies beneath it, compared component by component on the
// bytes of the given (already normalised) texts. Never a raw prefix test: "/a/bc" does not lie
// in "/a/b". Names are bytes here: "Café" composed and decomposed are two different folders.
bool pathLiesIn(std::string_view path, std::string_view folder);

// The relative path of `path` beneath `folder` ("" for the folder itself); empty when it does
// not lie there.
std::optional<std::string> relativePathIn(std::string_view path, std::string_view folder);

// `base` joined with a stored or caller-given relative path, only when the result stays beneath
// `base`: an absolute relative path, "." or ".." components, empty components, or a symbolic
// link inside that leads out of `base` give none. An empty relative path gives `base`.
std::optional<std::filesystem::path> pathBeneath(const std::filesystem::path& base, std::string_view relativePath);

// The last component of a "/"-separated path (the whole text when it has no "/").
std::string lastPathComponent(std::string_view path);

}
