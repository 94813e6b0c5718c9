#include "AppModelSync.h"

#include "AppModelPrivate.h"

#include <algorithm>

namespace ostrel {

namespace {

std::vector<SearchMatch> walkFor(SearchTarget target, std::vector<std::filesystem::path> folders,
    std::shared_ptr<SearchProgressReport> report, bool background, std::stop_token stop)
{
    MissingSearch::Options options;
    options.report = report.get();
    options.background = background;
    options.stop = std::move(stop);
    return MissingSearch::suggestions(target, folders, options);
}

}

void AppModel::startAutomaticSearch(const Uuid& pointer)
{
    using appmodel::readOr;
    // A vanished folder is reported as gone instead of searched for.
    auto folders = readOr([&] { return m_store->watchedFolderPointers(); }, std::vector<Uuid> {});
    if (std::find(folders.begin(), folders.end(), pointer) != folders.end())
        return;
    auto target = readOr([&] { return m_store->searchTarget(pointer); }, std::optional<SearchTarget> {});
    if (!target)
        return;
    auto searchFolders = readOr([&] { return m_store->searchFolders(); }, std::vector<std::filesystem::path> {});
    if (searchFolders.empty())
        return;
    sync().tasks.start(suggestMatches(pointer, std::move(*target), std::move(searchFolders)));
}

Task<void> AppModel::suggestMatches(Uuid pointer, SearchTarget target, std::vector<std::filesystem::path> folders)
{
    // A vanished folder of 2,000 files must not start 2,000 walks of the disk at once.
    auto slots = sync().searches;
    auto turn = co_await slots->acquire();
    std::shared_ptr<SearchProgressReport> noReport;
    auto matches = co_await onWorker(m_services.pool, &walkFor, std::move(target), std::move(folders), noReport,
        /*background=*/true);
    if (matches.empty())
        co_return;
    suggestions.modify([&](auto& all) { all.insert_or_assign(pointer, std::move(matches)); });
}

Task<std::vector<SearchMatch>> AppModel::findMatches(Uuid pointer, std::vector<std::filesystem::path> folders,
    std::shared_ptr<SearchProgressReport> report)
{
    std::optional<SearchTarget> target;
    try {
        target = m_store->searchTarget(pointer);
    } catch (const std::exception&) {
    }
    if (!target)
        co_return std::vector<SearchMatch> {};
    co_return co_await onWorker(m_services.pool, &walkFor, std::move(*target), std::move(folders), std::move(report),
        /*background=*/false);
}

}
