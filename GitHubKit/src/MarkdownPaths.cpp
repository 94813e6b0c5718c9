/*
 * Decides by extension alone, ignoring case, whether a path names a Markdown file.
 */
#include <GitHubKit/MarkdownPaths.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace ostrel::MarkdownPaths {

bool isMarkdown(std::string_view path)
{
    static constexpr std::array<std::string_view, 6> extensions { "md", "markdown", "mdown", "mkd", "mkdn", "mdx" };
    // Trailing slashes are dropped first, so "docs/README.MD/" is judged by "README.MD" and
    // matches "md". "notes." has an empty extension and fails, while ".md" passes.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = last.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string extension(last.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

}
