#include <AppModel/TrackedFiles.h>

#include <PlatformKit/FileDisplayText.h>
#include <ProjectKit/PathRules.h>

#include <algorithm>

namespace ostrel {

namespace {

std::string lexical(const std::filesystem::path& path)
{
    auto text = path.lexically_normal().string();
    while (text.size() > 1 && text.ends_with('/'))
        text.pop_back();
    return text;
}

}

TrackedFiles::TrackedFiles(const ProjectStore::PointerTable& paths)
{
    // The store keeps normalised paths, so only the asked-about file is resolved on disk: a
    // library of thousands is compared without a disk access per document.
    for (const auto& [pointer, path] : paths)
        m_owners.emplace(lexical(path), pointer);
}

std::optional<Uuid> TrackedFiles::owner(const std::filesystem::path& file, const Uuid& except) const
{
    // As given, and in the library's own form, links resolved.
    std::vector<std::string> keys { lexical(file) };
    if (auto resolved = normalisedPath(file); resolved != keys.front())
        keys.push_back(resolved);
    for (const auto& key : keys) {
        auto [first, last] = m_owners.equal_range(key);
        for (auto it = first; it != last; ++it) {
            if (it->second != except)
                return it->second;
        }
    }
    return std::nullopt;
}

std::vector<SearchMatch> TrackedFiles::withoutOthers(std::vector<SearchMatch> matches, const Uuid& pointer) const
{
    std::erase_if(matches, [&](const SearchMatch& match) { return owner(match.path, pointer).has_value(); });
    return matches;
}

std::string relinkRefusal(const std::string& documentPath, const std::string& ownerPath)
{
    auto name = fileDisplayText(std::filesystem::path(documentPath).filename().string());
    auto ownerName = fileDisplayText(std::filesystem::path(ownerPath).filename().string());
    return "\u201c" + name + "\u201d was not relinked, because " + fileDisplayText(ownerPath)
        + " is already another document in your library, \u201c" + ownerName + "\u201d. Choose a different file.";
}

}
