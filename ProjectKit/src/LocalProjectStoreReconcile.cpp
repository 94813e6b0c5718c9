#include <ProjectKit/LocalProjectStore.h>

#include "LibraryTablesPrivate.h"

#include <ProjectKit/PathRules.h>
#include <ProjectKit/ProjectStoreError.h>
#include <ProjectKit/ReconcileInputCache.h>
#include <ProjectKit/Reconciler.h>

#include <PlatformKit/Logger.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace ostrel {

using namespace library;

// What one pass leaves for the next: its connection, with the library in its page cache, and
// the inputs it read. This connection never writes; what others wrote since is in the edits
// the next pass takes, and only those rows are read again.
struct ReconcilePassCache {
    explicit ReconcilePassCache(SqliteDatabase database)
        : connection(std::move(database))
    {
    }

    SqliteDatabase connection;
    ReconcileInputCache inputs;
};

namespace {

struct PassOutput {
    std::shared_ptr<ReconcilePassCache> cache;
    std::shared_ptr<const std::vector<ReconcileRoot>> inputs;
    std::vector<ReconcileResult> results;
};

// The inputs of every pointer, as the records say now, in one read transaction.
std::shared_ptr<const std::vector<ReconcileRoot>> allInputs(ReconcilePassCache& cache, const ReconcileInputEdits& edits)
{
    auto& database = cache.connection;
    // The main connection's commits wait for this read to leave the portable file: the read
    // takes its locks of both files without waiting while it holds one.
    return database.readTransaction([&] { return cache.inputs.refresh(database, edits); });
}

// The inputs of the named pointers only; roots left without any drop out.
std::vector<ReconcileRoot> selectedInputs(const std::vector<ReconcileRoot>& all, const std::set<Uuid>& only)
{
    std::vector<ReconcileRoot> selected;
    for (const auto& root : all) {
        ReconcileRoot kept { root.rootID, root.bookmark, root.lastKnownPath, root.isFolder, {} };
        for (const auto& pointer : root.pointers) {
            if (only.contains(pointer.id))
                kept.pointers.push_back(pointer);
        }
        if (!kept.pointers.empty())
            selected.push_back(std::move(kept));
    }
    return selected;
}

std::optional<PassOutput> runPass(std::shared_ptr<ReconcilePassCache> cache, ReconcileInputEdits edits,
    std::optional<std::set<Uuid>> only, BookmarkService* bookmarks, std::size_t limit, std::stop_token stop)
{
    PassOutput output;
    try {
        output.inputs = allInputs(*cache, edits);
    } catch (...) {
        return std::nullopt;
    }
    if (only)
        output.inputs = std::make_shared<const std::vector<ReconcileRoot>>(selectedInputs(*output.inputs, *only));
    output.cache = std::move(cache);
    output.results = reconcileAll(*output.inputs, *bookmarks, limit, stop);
    return output;
}

template<typename Body>
struct AtExit {
    Body body;
    ~AtExit() { body(); }
};

// Where one pointer's file is, as paths() has it, read by the pointer's key: a pass that raises
// a notice for each of many pointers must not read the whole table for each.
std::optional<std::string> pointerPath(SqliteDatabase& database, const Uuid& pointerID)
{
    auto rows = fetchByUuid(database,
        "SELECT g.lastKnownPath, p.relativePath FROM main.PointerRecord p JOIN local.LocalGrantRecord g "
        "ON g.rootId = p.rootId WHERE p.id = ?1 ORDER BY g.rowid LIMIT 1",
        pointerID, [](const SqliteStatement& s) {
            auto folder = s.columnText(0);
            auto relative = s.columnText(1);
            if (relative.empty())
                return folder;
            return folder == "/" ? folder + relative : folder + "/" + relative;
        });
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

// The folders watched as a whole, each as its root and its path below that root ("" for the root
// itself).
std::vector<std::pair<Uuid, std::string>> watchedPlaces(SqliteDatabase& database)
{
    return fetchAll(database,
        "SELECT DISTINCT p.rootId, p.relativePath FROM main.NodeRecord n JOIN main.PointerRecord p ON p.id = n.pointerId "
        "WHERE n.kind = 'watchedFolder'",
        [](const SqliteStatement& s) { return std::pair { columnUuid(s, 0), s.columnText(1) }; });
}

bool isWithin(const std::string& relativePath, const std::string& folder)
{
    return folder.empty()
        || (relativePath.size() > folder.size() && relativePath.compare(0, folder.size(), folder) == 0
            && relativePath[folder.size()] == '/');
}

std::optional<std::string_view> noticeKind(PointerState state)
{
    switch (state) {
    case PointerState::moved: return "moved";
    case PointerState::inTrash: return "inTrash";
    case PointerState::missing: return "missing";
    default: return std::nullopt;
    }
}

}

Task<std::unordered_map<Uuid, PointerState>> LocalProjectStore::reconcile(std::optional<std::set<Uuid>> only)
{
    m_contentChanged.clear();
    auto alive = m_alive;
    auto cache = std::exchange(m_passCache, nullptr);
    if (!cache) {
        try {
            cache = std::make_shared<ReconcilePassCache>(openBackgroundConnection());
        } catch (...) {
            co_return std::unordered_map<Uuid, PointerState> {};
        }
    }
    // The inputs another pass holds miss what this one takes: whichever is kept gets it again.
    auto edits = takeReconcileInputEdits();
    if (m_passesOut > 0)
        m_editsWhilePassesOut.merge(edits);
    ++m_passesOut;
    // However the pass ends (a stop unwinds it), it is no longer out.
    AtExit passEnded { [this, alive] {
        if (*alive && --m_passesOut == 0)
            m_editsWhilePassesOut = {};
    } };
    auto limit = reconcileConcurrencyLimit(std::thread::hardware_concurrency());
    // A stop of this task stops the pass: no root is started after it, and nothing is applied.
    auto output = co_await onWorker(m_pool, &runPass, std::move(cache), std::move(edits), std::move(only),
        &m_bookmarks, limit);
    if (!*alive)
        co_return std::unordered_map<Uuid, PointerState> {};
    if (output && !m_passCache) {
        m_database.waitForQueuedWrites();
        m_passCache = std::move(output->cache);
        m_reconcileInputEdits.merge(m_editsWhilePassesOut);
    }
    if (!output)
        co_return std::unordered_map<Uuid, PointerState> {};
    const auto& inputs = *output->inputs;
    const auto& results = output->results;

    std::unordered_map<Uuid, PointerState> states;
    std::size_t count = 0;
    for (const auto& result : results)
        count += result.pointers.size();
    states.reserve(count);
    for (const auto& result : results) {
        for (const auto& pointer : result.pointers)
            states.insert_or_assign(pointer.id, pointer.state);
    }
    auto selected = resultsToApply(results, inputs);
    m_contentChanged = changedContentIDs(results, inputs);
    // A file only written again (each save) changes no state anyone shows: its new date is
    // committed on the writer thread, not on the main loop where the pass ends.
    if (auto dated = takeDateOnlyChanges(selected, inputs); !dated.empty())
        queueModificationDates(std::move(dated));
    if (!selected.empty()) {
        try {
            // What was applied holds over what the pass found (a quietly followed rename).
            for (const auto& [id, state] : applyResults(selected))
                states.insert_or_assign(id, state);
        } catch (...) {
            co_return std::unordered_map<Uuid, PointerState> {};
        }
        ++m_reconcileChanges;
    }
    co_return states;
}

void LocalProjectStore::queueModificationDates(std::vector<std::pair<Uuid, LibraryDate>> dated)
{
    m_database.queueTransaction(
        [this, dated = std::move(dated)](SqliteDatabase&) {
            for (const auto& [pointerID, at] : dated) {
                auto rows = fetchByUuid(m_database,
                    std::string("SELECT ") + kStateColumns + " FROM local.LocalStateRecord WHERE pointerId = ?1 ORDER BY rowid LIMIT 1",
                    pointerID, readState);
                if (rows.empty())
                    continue;
                rows.front().modifiedAt = at;
                save(m_database, rows.front());
            }
        },
        [](std::exception_ptr error) {
            // Not kept, the date is found again by the next pass, which reads the file once more.
            if (!error)
                return;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& failure) {
                Logger(LogCategory::app).error("Could not record the files' new modification dates: %{public}s", failure.what());
            } catch (...) {
                Logger(LogCategory::app).error("Could not record the files' new modification dates: %{public}s", "unknown error");
            }
        });
}

std::unordered_map<Uuid, PointerState> LocalProjectStore::applyResults(const std::vector<ReconcileResult>& results)
{
    return change([&] {
        std::unordered_map<Uuid, LocalStateRecord> states;
        for (auto& state : fetchAll(m_database,
                 std::string("SELECT ") + kStateColumns + " FROM local.LocalStateRecord ORDER BY rowid", readState))
            states.try_emplace(state.pointerId, std::move(state));
        std::unordered_map<Uuid, LocalPointerRefRecord> refs;
        for (auto& ref : fetchAll(m_database,
                 "SELECT pointerId, bookmark, lastKnownPath FROM local.LocalPointerRefRecord ORDER BY rowid",
                 [](const SqliteStatement& s) {
                     auto blob = s.columnBlob(1);
                     return LocalPointerRefRecord { columnUuid(s, 0), Bytes(blob.begin(), blob.end()), s.columnText(2) };
                 }))
            refs.try_emplace(ref.pointerId, std::move(ref));

        RecordSaver<LocalStateRecord> saveState(m_database);
        RecordSaver<LocalPointerRefRecord> saveRef(m_database);
        std::unordered_map<Uuid, PointerState> output;
        std::optional<std::vector<std::pair<Uuid, std::string>>> watched;
        // A file renamed or moved within a watched folder is followed there without a word, as
        // the folder's review follows the files it lists.
        auto staysInWatchedFolder = [&](const Uuid& rootID, const ReconcileResult::Pointer& pointer) {
            const auto* inside = pointer.relocation ? std::get_if<ReconcileResult::Inside>(&*pointer.relocation) : nullptr;
            if (!inside)
                return false;
            auto record = this->pointer(pointer.id);
            if (!record || record->rootId != rootID)
                return false;
            if (!watched)
                watched = watchedPlaces(m_database);
            return std::ranges::any_of(*watched, [&](const auto& place) {
                return place.first == rootID && isWithin(record->relativePath, place.second)
                    && isWithin(inside->relativePath, place.second);
            });
        };
        for (const auto& result : results) {
            if (result.movedTo) {
                if (auto stored = grant(result.rootID)) {
                    stored->lastKnownPath = result.movedTo->path;
                    if (result.movedTo->bookmark)
                        stored->bookmark = *result.movedTo->bookmark;
                    if (result.movedTo->identity)
                        stored->fileIdentity = result.movedTo->identity;
                    save(m_database, *stored);
                }
            }
            for (const auto& pointer : result.pointers) {
                const bool quiet = staysInWatchedFolder(result.rootID, pointer);
                applyLocation(pointer, refs, saveRef);
                auto known = states.find(pointer.id);
                std::optional<PointerState> previous;
                if (known != states.end())
                    previous = pointerStateFromRawValue(known->second.state);
                auto state = pointer.state;
                // Quietly followed, the file is where the library now says: it keeps the state it had.
                if (quiet && state == PointerState::moved)
                    state = previous == PointerState::changed || previous == PointerState::moved ? *previous
                                                                                                 : PointerState::current;
                if (previous != state && !quiet)
                    raiseNotice(pointer.id, state,
                        pointer.ref ? std::optional<std::string>(pointer.ref->path) : std::nullopt);
                if (known == states.end())
                    known = states.emplace(pointer.id, LocalStateRecord(pointer.id, std::string(rawValue(state)))).first;
                auto& record = known->second;
                record.state = std::string(rawValue(state));
                if (pointer.hash)
                    record.observedHash = pointer.hash;
                if (pointer.modifiedAt)
                    record.modifiedAt = pointer.modifiedAt;
                if (pointer.size)
                    record.size = pointer.size;
                saveState.save(record);
                output.insert_or_assign(pointer.id, state);
            }
        }
        return output;
    });
}

void LocalProjectStore::applyLocation(const ReconcileResult::Pointer& pointer,
    std::unordered_map<Uuid, LocalPointerRefRecord>& refs, RecordSaver<LocalPointerRefRecord>& saveRef)
{
    if (pointer.ref) {
        if (auto found = refs.find(pointer.id); found != refs.end()) {
            found->second.lastKnownPath = pointer.ref->path;
            if (pointer.ref->bookmark)
                found->second.bookmark = *pointer.ref->bookmark;
            saveRef.save(found->second);
        } else if (pointer.ref->bookmark) {
            LocalPointerRefRecord record { pointer.id, *pointer.ref->bookmark, pointer.ref->path };
            saveRef.save(record);
            refs.emplace(pointer.id, std::move(record));
        }
    }
    if (!pointer.relocation)
        return;
    auto record = this->pointer(pointer.id);
    if (!record)
        return;
    if (auto* inside = std::get_if<ReconcileResult::Inside>(&*pointer.relocation)) {
        record->relativePath = inside->relativePath;
    } else {
        const auto& outside = std::get<ReconcileResult::Outside>(*pointer.relocation);
        RootRecord root { Uuid::random(), std::string(kRootKindDeviceLocal), lastPathComponent(outside.path), std::nullopt,
            false };
        save(m_database, root);
        save(m_database, LocalGrantRecord { root.id, outside.bookmark, outside.path, fileIdentity(outside.path) });
        record->rootId = root.id;
        record->relativePath.clear();
    }
    save(m_database, *record);
}

void LocalProjectStore::raiseNotice(const Uuid& pointerID, PointerState state, const std::optional<std::string>& newPath)
{
    auto kind = noticeKind(state);
    if (!kind)
        return;
    executeWithUuid(m_database, "DELETE FROM local.LocalNoticeRecord WHERE pointerId = ?1", pointerID);
    std::string name = "File";
    if (newPath) {
        name = lastPathComponent(*newPath);
    } else {
        try {
            if (auto path = pointerPath(m_database, pointerID); path && !path->empty())
                name = lastPathComponent(*path);
        } catch (...) {
            // Without a path the notice still stands, named generically.
        }
    }
    LocalNoticeRecord notice;
    notice.pointerId = pointerID;
    notice.kind = std::string(*kind);
    notice.name = name;
    if (state == PointerState::moved)
        notice.newPath = newPath;
    notice.at = libraryNow();
    save(m_database, notice);
}

void LocalProjectStore::clearNotices(const Uuid& pointerID)
{
    executeWithUuid(m_database, "DELETE FROM local.LocalNoticeRecord WHERE pointerId = ?1 AND kind = 'moved'", pointerID);
}

LocalStateRecord LocalProjectStore::stateRecord(const Uuid& pointerID)
{
    auto rows = fetchByUuid(m_database,
        std::string("SELECT ") + kStateColumns + " FROM local.LocalStateRecord WHERE pointerId = ?1 ORDER BY rowid LIMIT 1",
        pointerID, readState);
    if (!rows.empty())
        return rows.front();
    LocalStateRecord record(pointerID, "current");
    save(m_database, record);
    return record;
}

}
