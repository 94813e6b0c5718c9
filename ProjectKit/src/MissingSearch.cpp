/*
 * Looks through folders for files that may be the missing ones, by name and by content. Both
 * searches hand a visitor to walk, which passes over hidden and excluded entries and gives it text
 * and Markdown files one at a time. A file is hashed only when a target's known hashes and size
 * leave room for equal content, and a content match takes precedence over a name match. Progress
 * goes into the report, if there is one. A stop request ends the walk early, and the matches found
 * until then are still sorted and returned.
 */
#include <ProjectKit/MissingSearch.h>

#include <ProjectKit/BookmarkService.h>
#include <ProjectKit/FolderListing.h>
#include <ProjectKit/PathRules.h>

#include "ReconcileCheckPrivate.h"

#include <PlatformKit/Sha256.h>
#include <PlatformKit/XdgPaths.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace ostrel {

namespace {

namespace fs = std::filesystem;

// Lets a unique_ptr close the directory on every way out of its scope. The pointer does not call
// its deleter for null, so a failed opendir needs no test here.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// "Notes.MD" gives "md"; "README" and a name whose only dot is the first character give an empty
// string.
std::string lowerExtension(const std::string& name)
{
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string extension = name.substr(dot + 1);
    // Taken as unsigned char, because tolower is undefined for the negative values a plain char
    // may hold.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension;
}

// An XDG user folder ("DESKTOP", "DOCUMENTS", "DOWNLOAD") from user-dirs.dirs, else its usual name.
std::string userFolder(const std::string& home, const std::string& key, const std::string& fallback)
{
    // A variable that is set but empty counts as not set.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path file = config && *config ? fs::path(config) : fs::path(home) / ".config";
    std::ifstream dirs(file / "user-dirs.dirs");
    std::string line;
    std::string prefix = "XDG_" + key + "_DIR=\"";
    while (std::getline(dirs, line)) {
        if (!line.starts_with(prefix) || !line.ends_with('"'))
            continue;
        // Cuts off the prefix and the closing quote: XDG_DESKTOP_DIR="$HOME/Desk" leaves
        // $HOME/Desk, whose first five characters then give way to the home folder.
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (value.starts_with("$HOME"))
            value = home + value.substr(5);
        // The first absolute path wins. A relative one is passed over, and without any the
        // fallback beneath the home folder is used.
        if (value.starts_with('/'))
            return normalisedPath(value);
    }
    return normalisedPath(fs::path(home) / fallback);
}

struct Candidate {
    std::string path;
    std::string name;
    struct stat status;
};

// Walks every root depth first (a folder's files before its sub-folders), handing each
// candidate file to `visit`, which gives how much to add to the report's `found`.
template<typename Visit>
void walk(const std::vector<fs::path>& roots, const MissingSearch::Options& options, Visit&& visit)
{
    // The static set is built once, on the first walk, even with several threads. The outer lambda
    // returns a copy, whose life the reference extends to the end of the walk.
    const auto& searched = [] {
        static const auto extensions = [] {
            std::set<std::string> all = FolderListing::markdownExtensions();
            all.insert(FolderListing::textExtensions().begin(), FolderListing::textExtensions().end());
            return all;
        }();
        return extensions;
    }();
    std::string home = normalisedPath(options.home);
    // Left out only in a background search, and only where they are met directly in the home
    // folder. A root that is itself one of these folders is searched all the same.
    std::set<std::string> backgroundSkipped = { userFolder(home, "DESKTOP", "Desktop"),
        userFolder(home, "DOCUMENTS", "Documents"), userFolder(home, "DOWNLOAD", "Downloads") };
    // Never searched: what can be rebuilt, what was thrown away, and our own stores.
    std::set<std::string> neverEntered = { normalisedPath(XdgPaths::cacheFolder().parent_path()),
        normalisedPath(XdgPaths::dataFolder().parent_path() / "Trash"), normalisedPath(XdgPaths::dataFolder()) };

    for (const auto& root : roots) {
        if (options.stop.stop_requested())
            return;
        if (options.report)
            options.report->update([&](SearchProgress& p) { p.folder = lastPathComponent(normalisedPath(root)); });
        // Declared inside the loop, so that it lasts for the walk of this one root.
        BookmarkService::Lease lease;
        if (options.bookmarks)
            lease = options.bookmarks->acquire(root);
        std::vector<std::string> stack { root.string() };
        while (!stack.empty()) {
            if (options.stop.stop_requested())
                return;
            std::string folder = std::move(stack.back());
            stack.pop_back();
            if (options.report)
                options.report->update([&](SearchProgress& p) {
                    p.current = folder;
                    // Set just before the folder is opened and cleared once it has been read, so a
                    // value still standing shows how long a slow folder has been holding up the
                    // search.
                    p.openingSince = std::chrono::steady_clock::now();
                });
            std::vector<std::pair<std::string, struct stat>> entries;
            // The entries are collected first and the directory is closed before any file is
            // visited, so the walk holds one directory open at a time. A folder that cannot be
            // opened counts as empty.
            if (std::unique_ptr<DIR, DirCloser> dir { ::opendir(folder.c_str()) }) {
                while (auto* entry = ::readdir(dir.get())) {
                    std::string name = entry->d_name;
                    // This also drops "." and "..", which would lead the walk round in circles.
                    if (name.empty() || name.starts_with('.'))
                        continue;
                    struct stat status;
                    // Links are not followed: a link is then neither a folder nor a regular file
                    // and is passed over below, so the walk cannot loop through one.
                    if (::fstatat(::dirfd(dir.get()), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;
                    entries.emplace_back(std::move(name), status);
                }
            }
            if (options.report)
                options.report->update([](SearchProgress& p) { p.openingSince.reset(); });
            bool isHome = normalisedPath(folder) == home;
            std::vector<std::string> subfolders;
            for (const auto& [name, status] : entries) {
                if (options.stop.stop_requested())
                    return;
                std::string path = folder.ends_with('/') ? folder + name : folder + "/" + name;
                if (S_ISDIR(status.st_mode)) {
                    if (FolderListing::skippedFolderNames().contains(name) || neverEntered.contains(normalisedPath(path)))
                        continue;
                    if (isHome && options.background && backgroundSkipped.contains(normalisedPath(path)))
                        continue;
                    subfolders.push_back(path);
                } else if (S_ISREG(status.st_mode) && searched.contains(lowerExtension(name))) {
                    auto found = visit(Candidate { path, name, status });
                    if (options.report)
                        options.report->update([&](SearchProgress& p) {
                            ++p.checked;
                            p.found += found;
                        });
                }
            }
            // Pushed in reverse, so that the first sub-folder read is the next one taken: with a
            // and b, a and all beneath it come before b.
            for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
                stack.push_back(std::move(*it));
        }
    }
}

// A file that cannot be read gives no hash, and the search goes on; it can still match by name.
std::optional<std::string> hashOf(const std::string& path)
{
    try {
        return sha256HexOfFile(path);
    } catch (...) {
        return std::nullopt;
    }
}

}

std::string_view rawValue(SearchMatch::Reason reason)
{
    return reason == SearchMatch::Reason::sameContent ? "sameContent" : "sameName";
}

std::optional<SearchMatch::Reason> searchReasonFromRawValue(std::string_view raw)
{
    if (raw == "sameContent")
        return SearchMatch::Reason::sameContent;
    if (raw == "sameName")
        return SearchMatch::Reason::sameName;
    return std::nullopt;
}

std::string_view label(SearchMatch::Reason reason)
{
    return reason == SearchMatch::Reason::sameContent ? "Same content" : "Same name";
}

std::string MissingSearch::homeDirectory()
{
    return XdgPaths::homeFolder().string();
}

// Puts equal content before equal names, then newer files before older ones, and files without a
// date last within their reason. Ties keep the order in which the walk met them.
void MissingSearch::order(std::vector<SearchMatch>& matches)
{
    std::stable_sort(matches.begin(), matches.end(), [](const SearchMatch& a, const SearchMatch& b) {
        if (a.reason != b.reason)
            return a.reason == SearchMatch::Reason::sameContent;
        if (a.modified && b.modified)
            return *a.modified > *b.modified;
        return a.modified.has_value() && !b.modified.has_value();
    });
}

// For a target of 120 bytes with a known hash, every searched file of 120 bytes is hashed whatever
// its name, while one with the right name and 300 bytes is listed as a name match unread. For a
// target without a size, only files of the same name are considered.
std::vector<SearchMatch> MissingSearch::suggestions(const SearchTarget& target, const std::vector<fs::path>& folders,
    const Options& options)
{
    if (options.report)
        options.report->update([](SearchProgress& p) { p = SearchProgress {}; });
    std::vector<SearchMatch> matches;
    std::unordered_set<std::string> looked;
    walk(folders, options, [&](const Candidate& file) -> std::int64_t {
        bool nameMatches = file.name == target.name;
        auto size = static_cast<std::int64_t>(file.status.st_size);
        bool sizeMatches = target.size && *target.size == size;
        if (!nameMatches && !sizeMatches)
            return 0;
        auto path = normalisedPath(file.path);
        // Folders that overlap lead to the same file twice; the second time it is neither read nor
        // listed.
        if (!looked.insert(path).second)
            return 0;
        // Content of another size cannot be the same: such a file is not read at all.
        bool mayMatchContent = !target.hashes.empty() && (!target.size || sizeMatches);
        auto hash = mayMatchContent ? hashOf(path) : std::nullopt;
        SearchMatch::Reason reason;
        if (hash && target.hashes.contains(*hash))
            reason = SearchMatch::Reason::sameContent;
        else if (nameMatches)
            reason = SearchMatch::Reason::sameName;
        else
            return 0;
        matches.push_back({ path, reason, modificationDateOf(file.status), size });
        return 1;
    });
    order(matches);
    return matches;
}

// Searches for many targets in a single walk. The result has one list per target in the order
// given, empty where nothing was found. The pointers must not be null and must stay valid until
// the search returns.
std::vector<std::vector<SearchMatch>> MissingSearch::searchIndexed(const std::vector<const SearchTarget*>& targets,
    const std::vector<fs::path>& folders, const Options& options)
{
    // Both tables hold positions in `targets`, so a file is looked up by its name and size instead
    // of being compared with each target.
    std::unordered_map<std::string, std::vector<std::size_t>> byName;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> bySize;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        byName[targets[i]->name].push_back(i);
        if (targets[i]->size)
            bySize[*targets[i]->size].push_back(i);
    }
    if (options.report)
        options.report->update([&](SearchProgress& p) {
            p = SearchProgress {};
            p.targets = static_cast<std::int64_t>(targets.size());
        });
    std::vector<std::vector<SearchMatch>> found(targets.size());
    std::unordered_set<std::string> looked;
    walk(folders, options, [&](const Candidate& file) -> std::int64_t {
        auto size = static_cast<std::int64_t>(file.status.st_size);
        // A set, because a target that fits by both name and size comes from both tables and must
        // be handled once.
        std::set<std::size_t> candidates;
        if (auto named = byName.find(file.name); named != byName.end())
            candidates.insert(named->second.begin(), named->second.end());
        if (auto sized = bySize.find(size); sized != bySize.end())
            candidates.insert(sized->second.begin(), sized->second.end());
        if (candidates.empty())
            return 0;
        auto path = normalisedPath(file.path);
        if (!looked.insert(path).second)
            return 0;
        // One candidate whose content could match is enough to read the file, and the one hash
        // then serves all of them.
        bool worthHashing = std::any_of(candidates.begin(), candidates.end(), [&](std::size_t i) {
            return !targets[i]->hashes.empty() && (!targets[i]->size || *targets[i]->size == size);
        });
        auto hash = worthHashing ? hashOf(path) : std::nullopt;
        // Counts the targets for which this file is the first match, so the report's `found` is
        // the number of targets with a match and not of matches. A file matching three targets,
        // one of which already had a match, adds 2.
        std::int64_t firsts = 0;
        for (auto i : candidates) {
            SearchMatch::Reason reason;
            if (hash && targets[i]->hashes.contains(*hash))
                reason = SearchMatch::Reason::sameContent;
            else if (file.name == targets[i]->name)
                reason = SearchMatch::Reason::sameName;
            else
                continue;
            if (found[i].empty())
                ++firsts;
            found[i].push_back({ path, reason, modificationDateOf(file.status), size });
        }
        return firsts;
    });
    for (auto& matches : found)
        order(matches);
    return found;
}

}
