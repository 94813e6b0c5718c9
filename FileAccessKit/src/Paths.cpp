/*
 * Works on paths as text, so symbolic links are not resolved; only making a path absolute consults
 * the current folder.
 */
#include "PathsPrivate.h"

namespace ostrel::paths {

std::filesystem::path normalized(const std::filesystem::path& path)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    auto result = (error ? path : absolute).lexically_normal();
    auto text = result.string();
    // Normalizing "/a/b/.." leaves "/a/", so the slash is cut here; the size test keeps the root.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool isBeneath(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    auto trimmed = [](std::string text) {
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        return text;
    };
    auto inner = trimmed(path.string());
    auto outer = trimmed(folder.string());
    if (outer == "/")
        return inner.size() > 1 && inner.front() == '/';
    // The slash test keeps "/a/bc" from counting as beneath "/a/b".
    return inner.size() > outer.size() + 1 && inner.starts_with(outer) && inner[outer.size()] == '/';
}

}
