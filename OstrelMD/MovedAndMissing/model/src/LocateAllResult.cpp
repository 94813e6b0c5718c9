/*
 * Decides which missing files can be relinked without asking the user. Paths are normalised so
 * that two spellings of one file compare equal, and content matches are counted per path over all
 * missing files. A file is relinked only if it has a single content match, nothing else claims
 * that path and the library does not hold it already; otherwise it is counted as a copy, a
 * name-only match or not found.
 */
#include <MovedAndMissing/LocateAllResult.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ostrel {

std::string normalizedPath(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path standard = fs::path(path).lexically_normal();
    std::error_code error;
    auto resolved = fs::weakly_canonical(standard, error);
    // If resolving links fails, the lexical form serves instead: /a/./b/../c gives /a/c.
    if (error)
        return standard.string();
    auto text = resolved.string();
    // weakly_canonical keeps a trailing separator of a directory path; the library never has one.
    while (text.size() > 1 && text.ends_with('/'))
        text.pop_back();
    return text;
}

std::set<std::string> normalizedPaths(const std::unordered_map<Uuid, std::string>& paths)
{
    std::set<std::string> normalized;
    for (const auto& [pointer, path] : paths)
        normalized.insert(normalizedPath(path));
    return normalized;
}

LocateAllResult LocateAllResult::make(const std::map<Uuid, std::vector<SearchMatch>>& matches,
    const std::map<Uuid, std::string>& names, const std::set<std::string>& libraryPaths)
{
    // One normalisation per reported path: resolving links touches the disk.
    std::map<std::string, std::string> normalizedOf;
    // Returning a reference is sound because std::map never moves its elements on insertion.
    auto normalize = [&](const std::string& path) -> const std::string& {
        auto found = normalizedOf.find(path);
        if (found == normalizedOf.end())
            found = normalizedOf.emplace(path, normalizedPath(path)).first;
        return found->second;
    };

    // If two missing files both match the content of /d/a.md, its count is 2 and neither is
    // relinked to it.
    std::map<std::string, std::int64_t> claims;
    for (const auto& [pointer, list] : matches) {
        for (const auto& match : list) {
            if (match.reason == SearchMatch::Reason::sameContent)
                ++claims[normalize(match.path)];
        }
    }

    // The map is ordered by ID; sorting by name sets the order of the relinks, and the stable sort
    // keeps equal names in ID order.
    std::vector<std::pair<Uuid, std::string>> ordered(names.begin(), names.end());
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const auto& left, const auto& right) { return left.second < right.second; });

    LocateAllResult result;
    static const std::vector<SearchMatch> none;
    for (const auto& [pointer, name] : ordered) {
        auto found = matches.find(pointer);
        const auto& list = found == matches.end() ? none : found->second;
        std::vector<const SearchMatch*> sameContent;
        for (const auto& match : list) {
            if (match.reason == SearchMatch::Reason::sameContent)
                sameContent.push_back(&match);
        }
        if (sameContent.size() == 1) {
            const auto& path = normalize(sameContent.front()->path);
            if (claims[path] == 1 && !libraryPaths.contains(path)) {
                // The path is kept as reported; the normalised form serves only for comparison.
                result.relinks.push_back({ pointer, name, sameContent.front()->path });
                continue;
            }
        }
        // A single content match that is claimed twice or already in the library also ends up here
        // as a copy.
        if (!sameContent.empty())
            ++result.copies;
        else if (!list.empty())
            ++result.nameOnly;
        else
            ++result.notFound;
    }
    return result;
}

}
