#include <ProjectKit/Reconciler.h>

#include "LibraryTablesPrivate.h"

#include <ProjectKit/PathRules.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>

namespace ostrel {

using namespace library;

namespace {

std::optional<Bytes> tryMakeBookmark(BookmarkService& bookmarks, const std::filesystem::path& path)
{
    try {
        return bookmarks.make(path);
    } catch (...) {
        return std::nullopt;
    }
}

bool samePlace(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    auto keyA = containerKey(a);
    auto keyB = containerKey(b);
    return keyA && keyB && *keyA == *keyB;
}

// The root joined with a stored relative path, unless that path would climb out of it ("..",
// ".", empty or absolute components). Lexical only: a pass checks thousands of files.
std::optional<std::filesystem::path> fileBelow(const std::string& root, const std::string& relativePath)
{
    if (relativePath.empty())
        return std::filesystem::path(root);
    if (relativePath.front() == '/' || relativePath.find('\0') != std::string::npos)
        return std::nullopt;
    std::size_t start = 0;
    while (start <= relativePath.size()) {
        auto end = relativePath.find('/', start);
        if (end == std::string::npos)
            end = relativePath.size();
        auto component = std::string_view(relativePath).substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return std::nullopt;
        start = end + 1;
    }
    return std::filesystem::path(root.ends_with('/') ? root + relativePath : root + "/" + relativePath);
}

PointerState unreachableState(const std::string& lastKnownPath)
{
    return isOnOfflineVolume(lastKnownPath) ? PointerState::accessNeeded : PointerState::missing;
}

}

std::size_t reconcileConcurrencyLimit(unsigned processors)
{
    return std::clamp<std::size_t>(processors, 2, 8);
}

ReconcileResult reconcileRoot(const ReconcileRoot& root, BookmarkService& bookmarks)
{
    ReconcileResult result;
    result.rootID = root.rootID;

    bool resolveRoot = root.isFolder
        || std::any_of(root.pointers.begin(), root.pointers.end(), [](const auto& p) { return !p.refBookmark; });
    std::optional<std::string> location;
    bool stale = false;
    if (resolveRoot) {
        if (auto resolved = bookmarks.resolve(root.bookmark)) {
            location = normalisedPath(resolved->url);
            stale = resolved->isStale;
        }
    }
    bool rootMoved = location && !samePlace(*location, root.lastKnownPath);
    if (location && (rootMoved || stale)) {
        std::optional<Bytes> bookmark;
        {
            auto lease = bookmarks.acquire(*location);
            bookmark = tryMakeBookmark(bookmarks, *location);
        }
        result.movedTo = ReconcileResult::MovedTo { *location, std::move(bookmark), fileIdentity(*location) };
    }
    BookmarkService::Lease lease;
    if (location)
        lease = bookmarks.acquire(*location);

    for (const auto& pointer : root.pointers) {
        ReconcileResult::Pointer checked;
        if (root.isFolder && pointer.relativePath.empty()) {
            checked.id = pointer.id;
            if (!location)
                checked.state = unreachableState(root.lastKnownPath);
            else if (isInTrash(*location))
                checked.state = PointerState::inTrash;
            else if (rootMoved || pointer.previous == PointerState::moved)
                checked.state = PointerState::moved;
            else
                checked.state = PointerState::current;
        } else if (!pointer.refBookmark) {
            if (!location) {
                checked.id = pointer.id;
                checked.state = unreachableState(root.lastKnownPath);
            } else {
                // A stored relative path that would lead out of the root is never followed.
                auto file = fileBelow(*location, pointer.relativePath);
                if (!file) {
                    checked.id = pointer.id;
                    checked.state = PointerState::missing;
                } else {
                    checked = checkFile(*file, pointer, rootMoved, bookmarks);
                    if (checked.state != PointerState::missing && checked.state != PointerState::accessNeeded)
                        checked.ref = ReconcileResult::Ref { normalisedPath(*file), tryMakeBookmark(bookmarks, *file) };
                }
            }
        } else if (!location || !root.isFolder) {
            checked = findRelocation(pointer, *pointer.refBookmark, root, location, bookmarks);
        } else {
            auto candidate = fileBelow(*location, pointer.relativePath);
            struct stat status;
            if (candidate && ::stat(candidate->c_str(), &status) == 0) {
                checked = checkFile(*candidate, pointer, rootMoved, bookmarks);
                if (rootMoved || !pointer.refPath)
                    checked.ref = ReconcileResult::Ref { normalisedPath(*candidate), std::nullopt };
            } else {
                checked = findRelocation(pointer, *pointer.refBookmark, root, location, bookmarks);
            }
        }
        result.pointers.push_back(std::move(checked));
    }

    if (!resolveRoot && !result.pointers.empty() && result.pointers.front().ref
        && result.pointers.front().ref->path != root.lastKnownPath) {
        const auto& ref = *result.pointers.front().ref;
        result.movedTo = ReconcileResult::MovedTo { ref.path, ref.bookmark, fileIdentity(ref.path) };
    }
    return result;
}

std::vector<ReconcileResult> reconcileAll(const std::vector<ReconcileRoot>& roots, BookmarkService& bookmarks,
    std::size_t limit, std::stop_token stop)
{
    std::vector<std::optional<ReconcileResult>> slots(roots.size());
    std::atomic<std::size_t> next { 0 };
    auto work = [&] {
        while (!stop.stop_requested()) {
            auto index = next.fetch_add(1);
            if (index >= roots.size())
                return;
            auto result = reconcileRoot(roots[index], bookmarks);
            // A root finished after the stop is dropped, as if never taken.
            if (!stop.stop_requested())
                slots[index] = std::move(result);
        }
    };
    std::size_t threads = std::min(std::max<std::size_t>(limit, 1), roots.size());
    if (threads <= 1) {
        work();
    } else {
        std::vector<std::jthread> workers;
        for (std::size_t i = 0; i < threads; ++i)
            workers.emplace_back(work);
    }
    std::vector<ReconcileResult> results;
    for (auto& slot : slots) {
        if (slot)
            results.push_back(std::move(*slot));
    }
    return results;
}

std::vector<ReconcileRoot> reconcileInputs(const std::optional<std::set<Uuid>>& only, SqliteDatabase& database)
{
    auto pointers = fetchAll(database, std::string("SELECT ") + kPointerColumns + " FROM main.PointerRecord ORDER BY rowid",
        readPointer);
    std::unordered_map<Uuid, LocalStateRecord> states;
    for (auto& state : fetchAll(database, std::string("SELECT ") + kStateColumns + " FROM local.LocalStateRecord ORDER BY rowid",
             readState))
        states.try_emplace(state.pointerId, std::move(state));
    std::unordered_map<Uuid, LocalGrantRecord> grants;
    for (auto& grant : fetchAll(database, std::string("SELECT ") + kGrantColumns + " FROM local.LocalGrantRecord ORDER BY rowid",
             readGrant))
        grants.try_emplace(grant.rootId, std::move(grant));
    std::unordered_map<Uuid, std::pair<Bytes, std::string>> refs;
    for (auto& [id, ref] : fetchAll(database,
             "SELECT pointerId, bookmark, lastKnownPath FROM local.LocalPointerRefRecord ORDER BY rowid",
             [](const SqliteStatement& s) {
                 auto blob = s.columnBlob(1);
                 return std::pair(columnUuid(s, 0), std::pair(Bytes(blob.begin(), blob.end()), s.columnText(2)));
             }))
        refs.try_emplace(id, std::move(ref));
    std::set<Uuid> folders;
    for (const auto& id : fetchAll(database, "SELECT id FROM main.RootRecord WHERE isFolder = 1",
             [](const SqliteStatement& s) { return columnUuid(s, 0); }))
        folders.insert(id);

    std::vector<ReconcileRoot> roots;
    std::unordered_map<Uuid, std::size_t> rootIndex;
    for (const auto& record : pointers) {
        if (only && !only->contains(record.id))
            continue;
        auto grant = grants.find(record.rootId);
        if (grant == grants.end())
            continue;
        auto [place, added] = rootIndex.try_emplace(record.rootId, roots.size());
        if (added) {
            ReconcileRoot root;
            root.rootID = record.rootId;
            root.bookmark = grant->second.bookmark;
            root.lastKnownPath = grant->second.lastKnownPath;
            root.isFolder = folders.contains(record.rootId);
            roots.push_back(std::move(root));
        }
        ReconcileRoot::Pointer pointer;
        pointer.id = record.id;
        pointer.relativePath = record.relativePath;
        pointer.lastReadHash = record.lastReadHash;
        if (auto state = states.find(record.id); state != states.end()) {
            pointer.observedHash = state->second.observedHash;
            pointer.modifiedAt = state->second.modifiedAt;
            pointer.size = state->second.size;
            pointer.previous = pointerStateFromRawValue(state->second.state);
        }
        if (auto ref = refs.find(record.id); ref != refs.end()) {
            pointer.refBookmark = ref->second.first;
            pointer.refPath = ref->second.second;
        }
        roots[place->second].pointers.push_back(std::move(pointer));
    }
    return roots;
}

std::vector<ReconcileResult> resultsToApply(const std::vector<ReconcileResult>& results,
    const std::vector<ReconcileRoot>& inputs)
{
    std::unordered_map<Uuid, const ReconcileRoot::Pointer*> index;
    for (const auto& root : inputs) {
        for (const auto& pointer : root.pointers)
            index.insert_or_assign(pointer.id, &pointer);
    }
    std::vector<ReconcileResult> kept;
    for (const auto& result : results) {
        ReconcileResult cut { result.rootID, result.movedTo, {} };
        for (const auto& pointer : result.pointers) {
            auto found = index.find(pointer.id);
            bool unchanged = found != index.end() && found->second->previous == pointer.state
                && (!pointer.hash || found->second->observedHash == pointer.hash)
                && (!pointer.modifiedAt || (found->second->modifiedAt && sameModificationTime(found->second->modifiedAt, pointer.modifiedAt)))
                && (!pointer.size || found->second->size == pointer.size) && !pointer.ref && !pointer.relocation;
            if (!unchanged)
                cut.pointers.push_back(pointer);
        }
        if (cut.movedTo || !cut.pointers.empty())
            kept.push_back(std::move(cut));
    }
    return kept;
}

std::set<Uuid> changedContentIDs(const std::vector<ReconcileResult>& results, const std::vector<ReconcileRoot>& inputs)
{
    std::unordered_map<Uuid, std::string> observed;
    for (const auto& root : inputs) {
        for (const auto& pointer : root.pointers) {
            if (pointer.observedHash)
                observed.insert_or_assign(pointer.id, *pointer.observedHash);
        }
    }
    std::set<Uuid> changed;
    for (const auto& result : results) {
        for (const auto& pointer : result.pointers) {
            if (!pointer.hash)
                continue;
            if (auto found = observed.find(pointer.id); found != observed.end() && found->second != *pointer.hash)
                changed.insert(pointer.id);
        }
    }
    return changed;
}

}
