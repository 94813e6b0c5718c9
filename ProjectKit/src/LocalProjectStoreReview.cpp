/*
 * Compares a fresh listing of a folder with the files remembered for its root, and turns the
 * differences into updated rows and notices. reviewFolder waits for its turn, reads the remembered
 * rows, has a worker look at the file system, and then writes everything in one change(). The
 * database is read before the worker's step and written after it, not during it. What the worker
 * finds travels back in a ReviewResult, keyed by relative path.
 */
#include <ProjectKit/LocalProjectStore.h>

#include "LibraryTablesPrivate.h"
#include "TurnQueuePrivate.h"

#include <ProjectKit/PathRules.h>
#include <ProjectKit/Reconciler.h>


#include <sys/stat.h>

namespace ostrel {

using namespace library;

// Gives each vanished file one outcome: a kind and, unless it is missing, the path where it is
// now. That path is relative to the root for "inside" and a full path for "inTrash" and "moved".
// The order of the tests matters: the trash is checked before the root, so a file in a trash
// folder beneath the root does not count as still inside.
LocalProjectStore::ReviewResult LocalProjectStore::classifyVanished(const std::vector<Gone>& gone,
    const std::map<std::string, std::string>& moves, const std::set<std::string>& listing, const std::string& rootPath,
    const std::vector<std::string>& newFiles, const std::filesystem::path& folderURL, BookmarkService& bookmarks)
{
    ReviewResult result;
    for (const auto& file : gone) {
        auto outcome = [&]() -> std::pair<std::string, std::optional<std::string>> {
            // A reported move counts only if its target is in the listing; otherwise the bookmark
            // decides.
            if (auto move = moves.find(file.path); move != moves.end() && listing.contains(move->second))
                return { "inside", move->second };
            if (!file.bookmark)
                return { "missing", std::nullopt };
            auto resolved = bookmarks.resolve(*file.bookmark);
            if (!resolved)
                return { "missing", std::nullopt };
            std::string found = normalisedPath(resolved->url);
            if (isInTrash(found))
                return { "inTrash", found };
            // With the root "/a/b", "/a/b/c.md" becomes "c.md", while "/a/bc/d.md" fails at the
            // slash test. The length test comes first, so the index is in range and the remainder
            // is not empty.
            if (found.size() > rootPath.size() + 1 && found.starts_with(rootPath) && found[rootPath.size()] == '/')
                return { "inside", found.substr(rootPath.size() + 1) };
            struct stat status;
            // A resolved path counts as moved only when something is really there; otherwise the
            // file is reported as missing.
            if (::stat(found.c_str(), &status) == 0)
                return { "moved", found };
            return { "missing", std::nullopt };
        }();
        result.outcomes.insert_or_assign(file.path, std::move(outcome));
    }
    for (const auto& relative : newFiles) {
        result.bookmarks.erase(relative);
        // A listed path that would lead out of the folder gets no bookmark.
        auto url = pathBeneath(folderURL, relative);
        if (!url)
            continue;
        // A file whose bookmark cannot be made is still a new file: it has no entry in the result,
        // and reviewFolder stores its row without a bookmark.
        try {
            result.bookmarks.insert_or_assign(relative, bookmarks.make(*url));
        } catch (...) {
        }
    }
    return result;
}

namespace {

// Takes its data by value, so the worker reads its own copies and not the coroutine's variables.
// The lease is a local, so it is held until the classification has ended.
LocalProjectStore::ReviewResult classifyWithLease(std::vector<LocalProjectStore::Gone> gone,
    std::map<std::string, std::string> moves, std::set<std::string> listing, std::string rootPath,
    std::vector<std::string> newFiles, std::filesystem::path folderURL, std::filesystem::path scopeURL,
    BookmarkService* bookmarks)
{
    auto lease = bookmarks->acquire(scopeURL);
    return LocalProjectStore::classifyVanished(gone, moves, listing, rootPath, newFiles, folderURL, *bookmarks);
}

}

// Returns how many notices were raised; files that moved within the folder, or that are library
// documents, do not count. The parameters are values because a coroutine keeps its own copies
// across suspensions, where a reference could be left dangling.
Task<std::int64_t> LocalProjectStore::reviewFolder(Uuid folderPointer, std::vector<std::string> listing,
    std::map<std::string, std::string> moves)
{
    // The store may be gone when the coroutine resumes. This copy of the flag outlives it, and is
    // tested after each co_await before a member is touched.
    auto alive = m_alive;
    // Reviews of one folder go one at a time: this one reads the memory of seen files only
    // after every earlier review of the folder has written what it found.
    auto& queue = m_reviewTurns[folderPointer];
    if (!queue)
        queue = std::make_shared<TurnQueue>();
    // A shared pointer of its own, because the reference into m_reviewTurns may not hold across
    // the suspension.
    auto turnQueue = queue;
    // A named awaiter: g++ 12 may destroy a temporary made inside co_await twice.
    auto waitForTurn = turnQueue->turn();
    auto turn = co_await waitForTurn;
    if (!*alive)
        throw Cancelled();

    auto folder = location(folderPointer);
    auto root = rootID(folderPointer);
    auto seen = fetchByUuid(m_database,
        "SELECT rowid, relativePath, bookmark FROM local.LocalSeenRecord WHERE rootId = ?1 ORDER BY rowid", root,
        [](const SqliteStatement& s) {
            std::optional<Bytes> bookmark;
            if (!s.isNull(2)) {
                auto blob = s.columnBlob(2);
                bookmark = Bytes(blob.begin(), blob.end());
            }
            return std::tuple(s.columnInt(0), s.columnText(1), bookmark);
        });
    std::set<std::string> listed(listing.begin(), listing.end());
    std::set<std::string> remembered;
    std::vector<Gone> gone;
    // Runs parallel to gone: gone[i] was read from the row goneRows[i].
    std::vector<std::int64_t> goneRows;
    for (const auto& [rowid, relative, bookmark] : seen) {
        remembered.insert(relative);
        if (!listed.contains(relative)) {
            gone.push_back({ relative, bookmark });
            goneRows.push_back(rowid);
        }
    }
    std::vector<std::string> newFiles;
    for (const auto& path : listed) {
        if (!remembered.contains(path))
            newFiles.push_back(path);
    }
    std::string rootPath = normalisedPath(folder.url);

    auto result = co_await onWorker(m_pool, &classifyWithLease, gone, std::move(moves), listed, rootPath, newFiles,
        folder.url, folder.scopeURL, &m_bookmarks);
    if (!*alive)
        throw Cancelled();

    co_return change([&] {
        std::int64_t raised = 0;
        // New places of files that moved inside the folder. Such a path is usually in newFiles
        // too: if "a.md" became "b.md", the old row is renamed to "b.md", and the second loop must
        // pass over "b.md" or the file would have two rows.
        std::set<std::string> claimed;
        // Filled at the first file that is not inside any more, so a review without one does not
        // read the paths of all documents.
        std::optional<std::set<std::string>> documents;
        for (std::size_t i = 0; i < gone.size(); ++i) {
            auto outcome = result.outcomes.find(gone[i].path);
            if (outcome == result.outcomes.end())
                continue;
            const auto& [kind, path] = outcome->second;
            if (kind == "inside") {
                auto update = m_database.prepare("UPDATE local.LocalSeenRecord SET relativePath = ?1 WHERE rowid = ?2");
                update.bindText(1, path.value_or(""));
                update.bindInt(2, goneRows[i]);
                update.run();
                claimed.insert(path.value_or(""));
                continue;
            }
            // Run on both ways out below: with the row gone, the next review does not report the
            // same file again.
            auto remove = m_database.prepare("DELETE FROM local.LocalSeenRecord WHERE rowid = ?1");
            remove.bindInt(1, goneRows[i]);
            // A file that is also a library document (at its old place, or at the new one the
            // reconciliation already followed it to) is reported by its document's own notice,
            // which offers to locate or remove it: one row for one file.
            if (!documents) {
                documents.emplace();
                for (auto& [pointer, place] : paths())
                    documents->insert(std::move(place));
            }
            // A root of "/" already ends in the separator; joining as usual would give "//a.md"
            // instead of "/a.md".
            const auto oldPlace = rootPath == "/" ? rootPath + gone[i].path : rootPath + "/" + gone[i].path;
            if (documents->contains(oldPlace) || (path && documents->contains(*path))) {
                remove.run();
                continue;
            }
            LocalNoticeRecord notice;
            notice.rootId = root;
            notice.relativePath = gone[i].path;
            notice.kind = kind;
            notice.name = lastPathComponent(gone[i].path);
            notice.newPath = path;
            notice.at = libraryNow();
            save(m_database, notice);
            remove.run();
            ++raised;
        }
        for (const auto& path : newFiles) {
            if (claimed.contains(path))
                continue;
            std::optional<Bytes> bookmark;
            if (auto found = result.bookmarks.find(path); found != result.bookmarks.end())
                bookmark = found->second;
            insert(m_database, LocalSeenRecord { root, path, bookmark, std::nullopt, libraryNow() });
            // A file back where it was is no longer missing (its folder could not be read for a
            // while, or a drive came back): the notice that said so goes.
            auto back = m_database.prepare("DELETE FROM local.LocalNoticeRecord WHERE rootId = ?1 AND pointerId IS NULL "
                                           "AND relativePath = ?2 AND kind = 'missing'");
            bindUuid(back, 1, root);
            back.bindText(2, path);
            back.run();
        }
        return raised;
    });
}

}
