#pragma once

#include <ProjectKit/LibraryDate.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class BookmarkService;

// What a missing-file search looks for about one document.
struct SearchTarget {
    std::string name;
    std::optional<std::int64_t> size;
    std::set<std::string> hashes;
};

struct SearchMatch {
    enum class Reason { sameContent, sameName };

    std::string path;
    Reason reason = Reason::sameName;
    std::optional<LibraryDate> modified;
    std::optional<std::int64_t> size;

    friend bool operator==(const SearchMatch&, const SearchMatch&) = default;
};

std::string_view rawValue(SearchMatch::Reason reason);
std::optional<SearchMatch::Reason> searchReasonFromRawValue(std::string_view raw);
// "Same content" or "Same name".
std::string_view label(SearchMatch::Reason reason);

// A snapshot of a running search.
struct SearchProgress {
    std::string folder;
    std::string current;
    std::int64_t checked = 0;
    std::int64_t found = 0;
    std::int64_t targets = 0;
    // While a folder is being listed: when the listing began.
    std::optional<std::chrono::steady_clock::time_point> openingSince;

    friend bool operator==(const SearchProgress&, const SearchProgress&) = default;
};

// Shared between a running search and whoever shows its progress; every access takes the lock.
class SearchProgressReport {
public:
    SearchProgress value() const
    {
        std::lock_guard lock(m_lock);
        return m_value;
    }
    template<typename Change>
    void update(Change&& change)
    {
        std::lock_guard lock(m_lock);
        change(m_value);
    }

private:
    mutable std::mutex m_lock;
    SearchProgress m_value;
};

// Looks for missing documents by name and content below the given folders. Blocking, never
// throws; stops early (returning what it found, ordered) once `stop` is requested. On Linux
// the home folder's XDG desktop, documents and download folders play the part that Desktop,
// Documents and Downloads play elsewhere; the cache folder, the Trash and the application's own
// data folder are never entered.
struct MissingSearch {
    struct Options {
        SearchProgressReport* report = nullptr;
        // Background suggestions leave out the desktop, documents and download folders.
        bool background = false;
        std::string home = homeDirectory();
        BookmarkService* bookmarks = nullptr;
        std::stop_token stop;
    };

    static std::vector<SearchMatch> suggestions(const SearchTarget& target,
        const std::vector<std::filesystem::path>& folders, const Options& options);
    template<typename Key>
    static std::map<Key, std::vector<SearchMatch>> search(const std::map<Key, SearchTarget>& targets,
        const std::vector<std::filesystem::path>& folders, const Options& options)
    {
        std::vector<const SearchTarget*> list;
        std::vector<Key> keys;
        for (const auto& [key, target] : targets) {
            keys.push_back(key);
            list.push_back(&target);
        }
        auto found = searchIndexed(list, folders, options);
        std::map<Key, std::vector<SearchMatch>> result;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!found[i].empty())
                result.emplace(keys[i], std::move(found[i]));
        }
        return result;
    }

    // The user's home folder, as XdgPaths finds it.
    static std::string homeDirectory();

    // Best first: same content before same name, then the newest; stable otherwise.
    static void order(std::vector<SearchMatch>& matches);

private:
    static std::vector<std::vector<SearchMatch>> searchIndexed(const std::vector<const SearchTarget*>& targets,
        const std::vector<std::filesystem::path>& folders, const Options& options);
};

}
