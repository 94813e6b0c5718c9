#include "LexicalPath.h"

#include <algorithm>

namespace ostrel {

std::string lexicallyNormalAbsolute(std::string_view path)
{
    // Built in place: `normal` is "/" or a path without a trailing "/".
    std::string normal = "/";
    normal.reserve(path.size() + 1);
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
        if (name == "." || name == "..") {
            // Above the root there is nothing to leave.
            if (name == ".." && normal.size() > 1)
                normal.resize(std::max<std::size_t>(normal.rfind('/'), 1));
            trailingSeparator = true;
            continue;
        }
        if (normal.size() > 1)
            normal += '/';
        normal += name;
    }
    if (trailingSeparator && normal.size() > 1)
        normal += '/';
    return normal;
}

}
