#include "LexicalPath.h"

#include <vector>

namespace ostrel {

std::string lexicallyNormalAbsolute(std::string_view path)
{
    std::vector<std::string_view> names;
    // A path ending in "/", "." or ".." names a folder, and its normal form keeps the "/".
    bool trailingSeparator = false;
    std::size_t start = 0;
    while (start < path.size()) {
        auto slash = path.find('/', start);
        auto name = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        start = slash == std::string_view::npos ? path.size() : slash + 1;
        trailingSeparator = slash != std::string_view::npos;
        if (name.empty())
            continue;
        if (name == ".") {
            trailingSeparator = true;
            continue;
        }
        if (name == "..") {
            // Above the root there is nothing to leave.
            if (!names.empty())
                names.pop_back();
            trailingSeparator = true;
            continue;
        }
        trailingSeparator = slash != std::string_view::npos;
        names.push_back(name);
    }
    std::string normal = "/";
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index > 0)
            normal += '/';
        normal += names[index];
    }
    if (trailingSeparator && !names.empty())
        normal += '/';
    return normal;
}

}
