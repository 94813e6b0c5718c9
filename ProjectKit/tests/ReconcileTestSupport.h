#pragma once

#include <PlatformKitTesting/TemporaryDataHome.h>

#include <ProjectKit/BookmarkService.h>
#include <ProjectKit/PathRules.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel::testing {

// Runs a program with arguments (no shell); its exit status, or -1 when it could not run.
inline int run(std::vector<std::string> arguments)
{
    pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool installed(const std::string& program)
{
    return run({ "sh", "-c", "command -v \"$0\" >/dev/null", program }) == 0;
}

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

// A temporary data home whose home Trash already exists, as on a desktop that has used it.
class DataHomeWithTrash : public TemporaryDataHome {
public:
    explicit DataHomeWithTrash(const std::filesystem::path& folder)
        : TemporaryDataHome(folder)
    {
        std::filesystem::create_directories(folder / "Trash" / "files");
        std::filesystem::create_directories(folder / "Trash" / "info");
    }
};

}
