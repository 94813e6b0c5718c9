/*
 * Finds out whether a missing file's folder still exists and, if not, which ancestor of it does.
 * The coroutine takes the path from the model, asks the store for a covering grant and makes the
 * disk checks on the worker pool, within that grant if there is one. An unknown path or a stop
 * request gives an empty answer.
 */
#include <MovedAndMissing/MissingFolder.h>

#include <AppModel/AppModel.h>
#include <FileAccessKit/ScopeManager.h>

#include <sys/stat.h>

namespace ostrel {

namespace {

// The root counts as a component, so /home/me has three.
std::size_t componentCount(const std::filesystem::path& path)
{
    std::size_t count = 0;
    for (const auto& part : path) {
        if (!part.empty())
            ++count;
    }
    return count;
}

bool isDirectory(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

MissingFolder inspectWithin(std::filesystem::path folder, std::optional<std::filesystem::path> scope)
{
    return MissingFolder::inspect(folder, scope);
}

}

MissingFolder MissingFolder::inspect(const std::filesystem::path& folder)
{
    // With the limit of 3, /home/me is still tried but /home is not. If only /home/me is left of
    // /home/me/a/b, the folder is reported as gone with /home/me as the nearest.
    auto candidate = folder;
    // Each step drops a component, so the walk ends within the folder's depth.
    while (componentCount(candidate) >= 3) {
        if (isDirectory(candidate))
            return { folder, candidate.string() == folder.string(), candidate };
        candidate = candidate.parent_path();
    }
    return { folder, false, std::nullopt };
}

MissingFolder MissingFolder::inspect(const std::filesystem::path& folder,
    const std::optional<std::filesystem::path>& scope)
{
    if (!scope)
        return inspect(folder);
    return ScopeManager::shared().withAccess(*scope, [&] { return inspect(folder); });
}

Task<std::optional<MissingFolder>> MissingFolder::of(Uuid pointer, AppModel& model)
{
    const auto& paths = model.paths.get();
    auto found = paths.find(pointer);
    if (found == paths.end())
        co_return std::nullopt;
    std::string file = found->second;
    std::filesystem::path folder = std::filesystem::path(file).parent_path();
    // Only these are used once the task has suspended: the caller may stop it and let the
    // model go before the store answers.
    auto store = model.sharedStore();
    auto& pool = model.services().pool;
    // Stays empty if the lookup throws, and the inspection then runs without a grant.
    std::optional<std::filesystem::path> scope;
    try {
        scope = co_await store->grantURLCoveringPath(file);
    } catch (const std::exception&) {
    }
    if ((co_await currentStopToken()).stop_requested())
        co_return std::nullopt;
    auto result = co_await onWorker(pool, &inspectWithin, std::move(folder), std::move(scope));
    co_return std::optional<MissingFolder>(std::move(result));
}

}
