#pragma once

#include <string_view>

namespace ostrel::MarkdownPaths {

// Whether a repository path names a markdown file by its extension ("md", "markdown", "mdown",
// "mkd", "mkdn", "mdx", any letter case). This set is the GitHub client's own; local files
// use the library's set.
bool isMarkdown(std::string_view path);

}
