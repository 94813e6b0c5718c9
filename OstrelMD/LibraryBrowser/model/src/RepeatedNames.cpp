/*
 * Gives files that share a name a short folder line to tell them apart. Items are grouped by exact
 * name, and a name used once gets no line. For the rest, the line grows from the folder nearest
 * the file until no other file in the group ends in the same folders, or until its own folders run
 * out. joinedFolders then shortens the result for display.
 */
#include <LibraryBrowser/RepeatedNames.h>

#include <PlatformKit/FileDisplayText.h>

#include <algorithm>
#include <map>

namespace ostrel::RepeatedNames {

namespace {

// The folders above the file, without the root: /Users/a/Work/notes.md gives Users, a, Work.
std::vector<std::string> folderComponents(const std::optional<std::string>& path)
{
    std::vector<std::string> components;
    if (!path || path->empty())
        return components;
    std::size_t start = 0;
    while (start <= path->size()) {
        std::size_t end = path->find('/', start);
        if (end == std::string::npos)
            end = path->size();
        // Empty parts are skipped, so a leading, doubled or trailing slash adds no component.
        if (end > start)
            components.push_back(path->substr(start, end - start));
        start = end + 1;
    }
    // The last component is the file's own name. A bare "notes.md" thus leaves no folders, and
    // folders gives it no line.
    if (!components.empty())
        components.pop_back();
    return components;
}

// Compares the last count folders of both paths. A path with fewer folders than that cannot match,
// so it stops clashing once the tail is longer than the path.
bool sameTail(const std::vector<std::string>& left, const std::vector<std::string>& right, std::size_t count)
{
    if (left.size() < count || right.size() < count)
        return false;
    return std::equal(left.end() - static_cast<std::ptrdiff_t>(count), left.end(), right.end() - static_cast<std::ptrdiff_t>(count));
}

}

std::string joinedFolders(const std::vector<std::string>& components)
{
    if (components.size() < 3) {
        std::string line;
        for (const auto& component : components)
            line += (line.empty() ? "" : "/") + component;
        return line;
    }
    // Three or more folders keep only the outer two: Users, a, Work becomes "Users/…/Work".
    return components.front() + "/\u2026/" + components.back();
}

std::unordered_map<Uuid, std::string> folders(const std::vector<Item>& items)
{
    // The groups point into items, which must stay unchanged until the lines are built.
    std::map<std::string, std::vector<const Item*>> groups;
    for (const auto& item : items)
        groups[item.name].push_back(&item);

    std::unordered_map<Uuid, std::string> lines;
    for (const auto& [name, group] : groups) {
        if (group.size() < 2)
            continue;
        std::vector<std::vector<std::string>> components;
        for (const Item* item : group)
            components.push_back(folderComponents(item->path));
        for (std::size_t index = 0; index < group.size(); ++index) {
            const auto& own = components[index];
            std::size_t count = own.size();
            if (count == 0)
                continue;
            // For /Users/a/Work/notes.md and /Users/b/Work/notes.md, "Work" clashes at 1, so shown
            // becomes 2 and the lines read "a/Work" and "b/Work". Two equal paths clash at every
            // length, and the loop ends with all their folders.
            std::size_t shown = 1;
            while (shown < count) {
                bool clashes = false;
                for (std::size_t other = 0; other < group.size() && !clashes; ++other)
                    clashes = other != index && sameTail(components[other], own, shown);
                if (!clashes)
                    break;
                ++shown;
            }
            std::vector<std::string> tail(own.end() - static_cast<std::ptrdiff_t>(shown), own.end());
            lines[group[index]->id] = fileDisplayText(joinedFolders(tail));
        }
    }
    return lines;
}

}
