/*
 * Handles repository paths as text: it takes a path's last segment as the file's name, and
 * resolves a link found in one file to another file of the same owner, repo and ref.
 */
#include <GitHubKit/RepoFile.h>

#include "TextPrivate.h"

namespace ostrel {

std::string RepoFile::name() const
{
    std::string_view rest = path;
    while (rest.size() > 1 && rest.back() == '/')
        rest.remove_suffix(1);
    auto slash = rest.rfind('/');
    if (slash == std::string_view::npos || rest.size() == 1)
        return std::string(rest);
    return std::string(rest.substr(slash + 1));
}

std::optional<RepoFile> RepoFile::resolving(std::string_view link) const
{
    auto cut = link.find_first_of("?#");
    if (cut != std::string_view::npos)
        link = link.substr(0, cut);
    auto decoded = percentDecodedUTF8(link);
    if (!decoded || decoded->empty())
        return std::nullopt;

    // A relative link starts from this file's folder. In "docs/guide.md" the link "../img/a.png"
    // starts at [docs], pops it, and ends as "img/a.png"; one more ".." would find the stack empty
    // and give nothing.
    std::vector<std::string> stack;
    if (decoded->front() != '/') {
        stack = github::splitPath(path);
        if (!stack.empty())
            stack.pop_back();
    }
    for (auto& segment : github::splitPath(*decoded)) {
        if (segment == ".")
            continue;
        if (segment == "..") {
            if (stack.empty())
                return std::nullopt;
            stack.pop_back();
            continue;
        }
        stack.push_back(std::move(segment));
    }
    if (stack.empty())
        return std::nullopt;
    return RepoFile { owner, repo, ref, github::joinPath(stack), std::nullopt, std::nullopt };
}

}
