#pragma once

#include <ProjectKit/BookmarkService.h>
#include <ProjectKit/PathRules.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrel::testing {

// Bookmarks that find an item again by its identity anywhere below the searched folders, the
// way the desktop's bookmarks follow a file that was moved or trashed.
class FollowingBookmarks final : public BookmarkService {
public:
    explicit FollowingBookmarks(std::vector<std::filesystem::path> searched)
        : m_searched(std::move(searched))
    {
    }

    std::vector<std::uint8_t> make(const std::filesystem::path& path) override
    {
        if (failMaking)
            throw std::runtime_error("no bookmark");
        auto identity = fileIdentity(path.string());
        if (!identity)
            throw std::runtime_error("nothing there");
        std::string text = *identity + "\n" + normalisedPath(path);
        return { text.begin(), text.end() };
    }

    std::optional<Resolved> resolve(std::span<const std::uint8_t> bookmark) override
    {
        std::string text(bookmark.begin(), bookmark.end());
        auto newline = text.find('\n');
        if (newline == std::string::npos)
            return std::nullopt;
        auto identity = text.substr(0, newline);
        std::filesystem::path recorded = text.substr(newline + 1);
        if (fileIdentity(recorded.string()) == identity)
            return Resolved { recorded, false };
        for (const auto& folder : m_searched) {
            std::error_code error;
            for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
                 it.increment(error)) {
                if (fileIdentity(it->path().string()) == identity)
                    return Resolved { it->path(), true };
            }
        }
        return std::nullopt;
    }

    Lease acquire(const std::filesystem::path&) override { return {}; }

    std::atomic<bool> failMaking { false };

private:
    std::vector<std::filesystem::path> m_searched;
};

// Points $XDG_DATA_HOME (and with it the home Trash) at a test folder while it lives.
class DataHomeOverride {
public:
    explicit DataHomeOverride(const std::filesystem::path& folder)
    {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            m_old = old;
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        std::filesystem::create_directories(folder / "Trash" / "files");
        std::filesystem::create_directories(folder / "Trash" / "info");
    }
    ~DataHomeOverride()
    {
        if (m_old)
            ::setenv("XDG_DATA_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    DataHomeOverride(const DataHomeOverride&) = delete;
    DataHomeOverride& operator=(const DataHomeOverride&) = delete;

private:
    std::optional<std::string> m_old;
};

}
