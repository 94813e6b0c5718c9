#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// std::filesystem::path::lexically_normal() of an absolute path, without building the path's
// list of components: the backlink index normalises every link of every document it reads.
// Gives the same text for every absolute path, "." and ".." and repeated "/" included.
std::string lexicallyNormalAbsolute(std::string_view path);

}
