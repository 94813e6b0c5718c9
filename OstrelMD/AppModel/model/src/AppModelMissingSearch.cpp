#include "AppModelSync.h"

#include "AppModelPrivate.h"

#include <AppModel/TrackedFiles.h>

#include <algorithm>

namespace ostrel {

namespace {

// A file another document has is never offered: relinking to it would merge the two documents.
std::vector<SearchMatch> walkFor(Uuid pointer, SearchTarget target, std::vector<std::filesystem::path> folders,
    ProjectStore::PointerTable library, std::shared_ptr<SearchProgressReport> report, bool background,
    std::stop_token stop)
{
    MissingSearch::Options options;
    options.report = report.get();
    options.background = background;
    options.stop = std::move(stop);
    return TrackedFiles(library).withoutOthers(MissingSearch::suggestions(target, folders, options), pointer);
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
    // The library as it is when the walk starts: a relink while it walks is caught by relink().
    auto library = appmodel::readOr([&] { return m_store->paths(); }, ProjectStore::PointerTable {});
    auto matches = co_await onWorker(m_services.pool, &walkFor, pointer, std::move(target), std::move(folders),
        std::move(library), noReport, /*background=*/true);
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
    auto library = appmodel::readOr([&] { return m_store->paths(); }, ProjectStore::PointerTable {});
    co_return co_await onWorker(m_services.pool, &walkFor, pointer, std::move(*target), std::move(folders),
        std::move(library), std::move(report), /*background=*/false);
}

}
