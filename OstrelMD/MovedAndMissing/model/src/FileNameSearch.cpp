/*
 * Looks for regular files with an exact name by walking whole folder trees, as a worker-pool task
 * with a time limit. The coroutine hands a free function to the pool, which turns the timeout into
 * a deadline when it begins to run and walks the default roots in order. A stop request, the
 * deadline and the entry limit each end the walk early with the paths found so far, so a short or
 * empty list does not prove that no other file exists.
 */
#include <MovedAndMissing/FileNameSearch.h>

#include <MovedAndMissing/HomePaths.h>

#include <PlatformKit/WorkerPool.h>

#include <cstdlib>
#include <system_error>

namespace ostrel {

namespace fs = std::filesystem;

std::vector<fs::path> FileNameSearch::defaultRoots()
{
    std::vector<fs::path> roots;
    if (!homeFolderPath().empty())
        roots.emplace_back(homeFolderPath());
    // USER becomes a single path component, so an empty value or one containing a slash is
    // ignored.
    if (const char* user = std::getenv("USER"); user && *user && std::string_view(user).find('/') == std::string_view::npos) {
        roots.push_back(fs::path("/media") / user);
        roots.push_back(fs::path("/run/media") / user);
    }
    roots.emplace_back("/mnt");
    return roots;
}

std::vector<std::string> FileNameSearch::find(const std::string& name, const std::vector<fs::path>& roots,
    std::chrono::steady_clock::time_point deadline, std::stop_token stop, std::size_t maxEntries)
{
    std::vector<std::string> found;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return found;
    std::size_t entries = 0;
    for (const auto& root : roots) {
        std::error_code error;
        if (!fs::is_directory(root, error))
            continue;
        fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            // The count runs across all roots: with maxEntries 3, the fourth entry met ends the
            // whole search.
            if (++entries > maxEntries || stop.stop_requested() || std::chrono::steady_clock::now() >= deadline)
                return found;
            const auto& entry = *walk;
            auto fileName = entry.path().filename().string();
            std::error_code typeError;
            // Links are not followed into folders, so a loop of links cannot hold the walk.
            if (entry.is_directory(typeError) && !entry.is_symlink(typeError)) {
                // A folder such as .cache is not entered, while a hidden file such as .notes.md
                // can still match.
                if (fileName.starts_with('.'))
                    walk.disable_recursion_pending();
                continue;
            }
            if (entry.is_symlink(typeError))
                walk.disable_recursion_pending();
            // The type test follows links, so a link to a regular file matches and a dangling one
            // does not.
            if (fileName == name && entry.is_regular_file(typeError))
                found.push_back(entry.path().string());
        }
    }
    return found;
}

namespace {

std::vector<std::string> findUntil(std::string name, std::chrono::milliseconds timeout, std::stop_token stop)
{
    return FileNameSearch::find(name, FileNameSearch::defaultRoots(), std::chrono::steady_clock::now() + timeout, stop);
}

}

Task<std::vector<std::string>> FileNameSearch::findOn(WorkerPool& pool, std::string name, std::chrono::milliseconds timeout)
{
    co_return co_await onWorker(pool, &findUntil, std::move(name), timeout);
}

}
