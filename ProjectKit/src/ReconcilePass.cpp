/*
 * Runs a reconcile pass from database rows to the changes worth storing. reconcileInputs reads the
 * roots with their pointers, reconcileAll spreads them over threads, and reconcileRoot checks the
 * pointers of one root against the file system. The remaining functions compare results with the
 * same inputs through InputIndex: resultsToApply drops what did not change, takeDateOnlyChanges
 * splits off pure date updates, and changedContentIDs lists pointers whose content differs. The
 * checks themselves write nothing to the database.
 */
#include <ProjectKit/Reconciler.h>

#include "LibraryTablesPrivate.h"
#include "ReconcileCheckPrivate.h"

#include <ProjectKit/PathRules.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>
#include <unistd.h>

namespace ostrel {

using namespace library;

namespace {

// Paths also match when only their container differs, so a container that got a new identifier
// does not count as a move. Two paths without a container key match only when equal.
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
std::optional<std::string> fileBelow(const std::string& root, const std::string& relativePath)
{
    if (relativePath.empty())
        return root;
    if (relativePath.front() == '/' || relativePath.find('\0') != std::string::npos)
        return std::nullopt;
    std::size_t start = 0;
    // Running up to and including the length makes "a/" end in an empty component, which is
    // refused.
    while (start <= relativePath.size()) {
        auto end = relativePath.find('/', start);
        if (end == std::string::npos)
            end = relativePath.size();
        auto component = std::string_view(relativePath).substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return std::nullopt;
        start = end + 1;
    }
    // A root of "/" already ends in a slash; adding another would give "//a".
    return root.ends_with('/') ? root + relativePath : root + "/" + relativePath;
}

// A folder root held open while its files are looked at, so that each look walks only the
// stored relative path (checked by fileBelow) rather than the whole path again.
class OpenFolder {
public:
    // O_PATH needs no read permission on the folder itself. Without a path, or when opening fails,
    // the descriptor is -1 and examine falls back to the full path.
    explicit OpenFolder(const std::optional<std::string>& path)
        : m_descriptor(path ? ::open(path->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1)
    {
    }
    ~OpenFolder()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    // A copy would close the same descriptor twice.
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    // stat() of `file`, which is `relativePath` below the folder.
    bool examine(const std::string& relativePath, const std::string& file, struct stat& status) const
    {
        // The flag 0 follows symbolic links, just as the stat below does.
        if (m_descriptor >= 0)
            return ::fstatat(m_descriptor, relativePath.c_str(), &status, 0) == 0;
        return ::stat(file.c_str(), &status) == 0;
    }

private:
    int m_descriptor;
};

// The input each checked pointer came from. A root's results follow its inputs one for one, so
// they pair by position; should one not pair, it is looked up by id.
class InputIndex {
public:
    // Keeps a reference and pointers into the inputs, so they must outlive the index and stay
    // unmodified.
    explicit InputIndex(const std::vector<ReconcileRoot>& inputs)
        : m_inputs(inputs)
    {
        m_roots.reserve(inputs.size());
        for (const auto& root : inputs)
            m_roots.try_emplace(root.rootID, &root);
    }

    const ReconcileRoot::Pointer* find(const ReconcileResult& result, std::size_t position)
    {
        const auto& id = result.pointers[position].id;
        if (auto root = m_roots.find(result.rootID); root != m_roots.end()) {
            // The id is compared as well as the position: once resultsToApply has dropped pointer
            // 0, position 0 of the result holds what was pointer 1.
            const auto& pointers = root->second->pointers;
            if (position < pointers.size() && pointers[position].id == id)
                return &pointers[position];
        }
        // The map over all pointers is built on the first mismatch only, so a pass whose results
        // pair by position never pays for it.
        if (m_byID.empty()) {
            for (const auto& root : m_inputs) {
                for (const auto& pointer : root.pointers)
                    m_byID.insert_or_assign(pointer.id, &pointer);
            }
        }
        auto found = m_byID.find(id);
        return found == m_byID.end() ? nullptr : found->second;
    }

private:
    const std::vector<ReconcileRoot>& m_inputs;
    std::unordered_map<Uuid, const ReconcileRoot*> m_roots;
    std::unordered_map<Uuid, const ReconcileRoot::Pointer*> m_byID;
};


}

std::size_t reconcileConcurrencyLimit(unsigned processors)
{
    // One processor still gives 2, and 16 give 8.
    return std::clamp<std::size_t>(processors, 2, 8);
}

// Checks every pointer of one root, returning one result per pointer in input order. The root is
// resolved first, because its new place decides where the pointers without a usable bookmark of
// their own are looked for. Files in a folder root are tried at their relative path before their
// own bookmark.
ReconcileResult reconcileRoot(const ReconcileRoot& root, BookmarkService& bookmarks)
{
    ReconcileResult result;
    result.rootID = root.rootID;

    // A root that is a single document needs no resolving when its pointers carry their own
    // bookmarks; those are followed instead, and the root's move is derived from them at the end.
    bool resolveRoot = root.isFolder
        || std::any_of(root.pointers.begin(), root.pointers.end(), [](const auto& p) { return !p.refBookmark; });
    std::optional<std::string> location;
    bool stale = false;
    // What the root's unreachable documents are: waiting for the volume the root was recorded
    // on, or gone.
    PointerState unreachable = PointerState::missing;
    if (resolveRoot) {
        auto check = bookmarks.resolveForCheck(root.bookmark);
        if (check.resolved) {
            location = normalisedPath(check.resolved->url);
            stale = check.resolved->isStale;
        } else if (check.volumeNotMounted) {
            unreachable = PointerState::accessNeeded;
        }
    }
    bool rootMoved = location && !samePlace(*location, root.lastKnownPath);
    // A stale bookmark is renewed even if the root stayed put, so movedTo may name the same place.
    if (location && (rootMoved || stale)) {
        std::optional<Bytes> bookmark;
        {
            // This lease covers only the bookmark making and ends with the block; another is taken
            // below for the file checks.
            auto lease = bookmarks.acquire(*location);
            bookmark = tryMakeBookmark(bookmarks, *location);
        }
        result.movedTo = ReconcileResult::MovedTo { *location, std::move(bookmark), fileIdentity(*location) };
    }
    BookmarkService::Lease lease;
    if (location)
        lease = bookmarks.acquire(*location);
    OpenFolder folder(root.isFolder ? location : std::nullopt);

    result.pointers.reserve(root.pointers.size());
    for (const auto& pointer : root.pointers) {
        ReconcileResult::Pointer checked;
        // An empty relative path in a folder root means the pointer stands for the folder itself,
        // so its state follows from the root alone and nothing is read.
        if (root.isFolder && pointer.relativePath.empty()) {
            checked.id = pointer.id;
            if (!location)
                checked.state = unreachable;
            else if (isInTrash(*location))
                checked.state = PointerState::inTrash;
            else if (rootMoved || pointer.previous == PointerState::moved)
                checked.state = PointerState::moved;
            else
                checked.state = PointerState::current;
        } else if (!pointer.refBookmark) {
            if (!location) {
                checked.id = pointer.id;
                checked.state = unreachable;
            } else {
                // A stored relative path that would lead out of the root is never followed.
                auto file = fileBelow(*location, pointer.relativePath);
                struct stat status;
                if (!file) {
                    checked.id = pointer.id;
                    checked.state = PointerState::missing;
                } else {
                    // When the quick look fails, checkFile examines the full path again to tell a
                    // missing file from one that needs access.
                    if (root.isFolder && folder.examine(pointer.relativePath, *file, status))
                        checked = checkExaminedFile(*file, status, pointer, rootMoved);
                    else
                        checked = checkFile(*file, pointer, rootMoved, bookmarks);
                    // This pointer had no bookmark of its own, so a file that was found gets its
                    // first reference here.
                    if (checked.state != PointerState::missing && checked.state != PointerState::accessNeeded)
                        checked.ref = ReconcileResult::Ref { normalisedPath(*file), tryMakeBookmark(bookmarks, *file) };
                }
            }
        } else if (!location || !root.isFolder) {
            // With no root location, or a root that is not a folder, there is no path to join, so
            // the pointer's own bookmark decides.
            checked = findRelocation(pointer, *pointer.refBookmark, root, location, bookmarks);
        } else {
            auto candidate = fileBelow(*location, pointer.relativePath);
            struct stat status;
            // A file still at its relative path is accepted there without resolving its bookmark.
            // Only if that fails does findRelocation look for where it went.
            if (candidate && folder.examine(pointer.relativePath, *candidate, status)) {
                checked = checkExaminedFile(*candidate, status, pointer, rootMoved);
                // The path is new but the bookmark was not remade, so the reference carries none.
                if (rootMoved || !pointer.refPath)
                    checked.ref = ReconcileResult::Ref { normalisedPath(*candidate), std::nullopt };
            } else {
                checked = findRelocation(pointer, *pointer.refBookmark, root, location, bookmarks);
            }
        }
        result.pointers.push_back(std::move(checked));
    }

    // The root was not resolved, so its move is read from its first pointer. A reference renewed
    // at the unchanged path does not count as a move.
    if (!resolveRoot && !result.pointers.empty() && result.pointers.front().ref
        && result.pointers.front().ref->path != root.lastKnownPath) {
        const auto& ref = *result.pointers.front().ref;
        result.movedTo = ReconcileResult::MovedTo { ref.path, ref.bookmark, fileIdentity(ref.path) };
    }
    return result;
}

// Checks the roots on up to limit threads and returns the finished results in the order of the
// roots. With more than one thread, the bookmark service is called from several at once. After a
// stop, the list holds only the roots that were finished before it.
std::vector<ReconcileResult> reconcileAll(const std::vector<ReconcileRoot>& roots, BookmarkService& bookmarks,
    std::size_t limit, std::stop_token stop)
{
    // One slot per root, sized beforehand: each index is handed out once, so threads write to
    // different slots without a lock.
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
    // A limit of 0 counts as 1, and 8 threads for 3 roots become 3. With one root or none, the
    // work runs on the calling thread.
    std::size_t threads = std::min(std::max<std::size_t>(limit, 1), roots.size());
    if (threads <= 1) {
        work();
    } else {
        // The threads are joined when this vector goes out of scope, so the slots are complete
        // before they are collected below.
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

// Builds the pass input, limited to the given pointer ids when there are any. A root appears only
// if it has a grant and at least one selected pointer; roots are ordered by their first such
// pointer.
std::vector<ReconcileRoot> reconcileInputs(const std::optional<std::set<Uuid>>& only, SqliteDatabase& database)
{
    // Each table is read once front to back and the rows are matched here: looking up every
    // pointer's state and reference through the id indexes costs several times more.
    struct Grant {
        Bytes bookmark;
        std::string lastKnownPath;
        bool isFolder = false;
        std::optional<std::size_t> index;
    };
    std::set<Uuid> folders;
    auto folderRows = database.prepare("SELECT id FROM main.RootRecord WHERE isFolder = 1");
    while (folderRows.step())
        folders.insert(columnUuid(folderRows, 0));
    std::unordered_map<Uuid, Grant> grants;
    auto grantRows = database.prepare("SELECT rootId, bookmark, lastKnownPath FROM local.LocalGrantRecord ORDER BY rowid");
    while (grantRows.step()) {
        auto id = columnUuid(grantRows, 0);
        bool isFolder = folders.contains(id);
        // try_emplace keeps the first grant of a root; later rows for the same root are ignored.
        grants.try_emplace(id, Grant { grantRows.columnBlob(1), grantRows.columnText(2), isFolder, {} });
    }

    std::vector<ReconcileRoot> roots;
    // Each pointer in the order read: where it went, its id as stored, and whether its state and
    // reference were found yet (the first record of each counts).
    struct Place {
        // Positions rather than addresses, since both vectors still grow while pointers are read
        // and may move their elements.
        std::size_t root = 0;
        std::size_t index = 0;
        std::string idText;
        bool hasState = false;
        bool hasRef = false;
    };
    std::vector<Place> places;
    auto pointerRows = database.prepare("SELECT id, rootId, relativePath, lastReadHash FROM main.PointerRecord ORDER BY rowid");
    // Pointers come in runs of one root: its id text is parsed once per run.
    std::string lastRootText;
    // Stays valid during the loop because no grant is added after this point. It is null for a run
    // whose root has no grant, and those pointers are skipped.
    std::pair<const Uuid, Grant>* lastGrant = nullptr;
    bool haveLast = false;
    while (pointerRows.step()) {
        auto idText = pointerRows.columnText(0);
        auto id = Uuid::fromString(idText).value_or(Uuid());
        if (only && !only->contains(id))
            continue;
        auto rootText = pointerRows.columnText(1);
        if (!haveLast || rootText != lastRootText) {
            auto found = grants.find(Uuid::fromString(rootText).value_or(Uuid()));
            lastGrant = found == grants.end() ? nullptr : &*found;
            lastRootText = std::move(rootText);
            haveLast = true;
        }
        if (!lastGrant)
            continue;
        auto& grant = lastGrant->second;
        // The root is created when its first pointer arrives; later pointers find it by the stored
        // index, even if its runs are not adjacent.
        if (!grant.index) {
            grant.index = roots.size();
            roots.push_back(ReconcileRoot { lastGrant->first, grant.bookmark, grant.lastKnownPath, grant.isFolder, {} });
        }
        auto& pointers = roots[*grant.index].pointers;
        places.push_back(Place { *grant.index, pointers.size(), std::move(idText) });
        ReconcileRoot::Pointer pointer;
        pointer.id = id;
        pointer.relativePath = pointerRows.columnText(2);
        pointer.lastReadHash = pointerRows.columnOptionalText(3);
        pointers.push_back(std::move(pointer));
    }
    // Without pointers there is nothing to attach, so the state and reference tables are not read.
    if (places.empty())
        return roots;

    // States and references are mostly stored in the order of their pointers: a row whose id
    // text is that of the pointer after the last one matched needs no look-up by id.
    std::unordered_map<Uuid, std::size_t> byID;
    auto pointerAt = [&](std::size_t position) -> ReconcileRoot::Pointer& {
        return roots[places[position].root].pointers[places[position].index];
    };
    // Finds the pointer a row belongs to, or null if the pointer was not selected or already has
    // such a record. The member pointer chooses which flag is checked and set, so states and
    // references share this code.
    auto placeOf = [&](const SqliteStatement& row, std::size_t& next, bool Place::*taken) -> ReconcileRoot::Pointer* {
        auto text = row.columnText(0);
        std::size_t position = next;
        // With pointers A, B, C, D and rows A, B, D, the first two match directly. D is compared
        // with C, fails, is looked up by id, and the next expected position becomes 4.
        if (position >= places.size() || places[position].idText != text) {
            if (byID.empty()) {
                byID.reserve(places.size());
                for (std::size_t i = 0; i < places.size(); ++i)
                    byID.insert_or_assign(pointerAt(i).id, i);
            }
            auto found = byID.find(Uuid::fromString(text).value_or(Uuid()));
            if (found == byID.end())
                return nullptr;
            position = found->second;
        }
        // Moved on even for a duplicate row, so that the row after it can match directly again.
        next = position + 1;
        if (places[position].*taken)
            return nullptr;
        places[position].*taken = true;
        return &pointerAt(position);
    };
    auto stateRows = database.prepare(
        "SELECT pointerId, state, observedHash, modifiedAt, size FROM local.LocalStateRecord ORDER BY rowid");
    std::size_t next = 0;
    while (stateRows.step()) {
        if (auto* pointer = placeOf(stateRows, next, &Place::hasState)) {
            pointer->previous = pointerStateFromRawValue(stateRows.columnText(1));
            pointer->observedHash = stateRows.columnOptionalText(2);
            pointer->modifiedAt = columnOptionalDate(stateRows, 3);
            pointer->size = stateRows.columnOptionalInt(4);
        }
    }
    auto refRows = database.prepare("SELECT pointerId, bookmark, lastKnownPath FROM local.LocalPointerRefRecord ORDER BY rowid");
    // The reference table starts over from the first pointer.
    next = 0;
    while (refRows.step()) {
        if (auto* pointer = placeOf(refRows, next, &Place::hasRef)) {
            pointer->refBookmark = refRows.columnBlob(1);
            pointer->refPath = refRows.columnText(2);
        }
    }
    return roots;
}

// Keeps only what differs from the inputs, so an unchanged root disappears altogether.
std::vector<ReconcileResult> resultsToApply(const std::vector<ReconcileResult>& results,
    const std::vector<ReconcileRoot>& inputs)
{
    InputIndex index(inputs);
    std::vector<ReconcileResult> kept;
    for (const auto& result : results) {
        ReconcileResult cut { result.rootID, result.movedTo, {} };
        for (std::size_t i = 0; i < result.pointers.size(); ++i) {
            const auto& pointer = result.pointers[i];
            const auto* input = index.find(result, i);
            // A hash, date or size the check did not deliver is not compared: a file that was
            // missing and still is counts as unchanged. Any new reference or relocation is always
            // kept.
            bool unchanged = input && input->previous == pointer.state
                && (!pointer.hash || input->observedHash == pointer.hash)
                && (!pointer.modifiedAt || (input->modifiedAt && sameModificationTime(input->modifiedAt, pointer.modifiedAt)))
                && (!pointer.size || input->size == pointer.size) && !pointer.ref && !pointer.relocation;
            if (!unchanged)
                cut.pointers.push_back(pointer);
        }
        // A root that moved is kept even with no changed pointers left.
        if (cut.movedTo || !cut.pointers.empty())
            kept.push_back(std::move(cut));
    }
    return kept;
}

// Removes from the results those pointers where state, hash and size match the input, and returns
// them with their date. The date itself is not compared, so the results should have been through
// resultsToApply first; otherwise unchanged files would be returned too.
std::vector<std::pair<Uuid, LibraryDate>> takeDateOnlyChanges(std::vector<ReconcileResult>& results,
    const std::vector<ReconcileRoot>& inputs)
{
    InputIndex index(inputs);
    std::vector<std::pair<Uuid, LibraryDate>> dated;
    for (auto& result : results) {
        std::vector<ReconcileResult::Pointer> kept;
        for (std::size_t i = 0; i < result.pointers.size(); ++i) {
            auto& pointer = result.pointers[i];
            const auto* input = index.find(result, i);
            // Folders have no hash or size, so they stay in the results.
            const bool onlyDated = input && pointer.modifiedAt && input->previous == pointer.state && pointer.hash
                && input->observedHash == pointer.hash && pointer.size && input->size == pointer.size && !pointer.ref
                && !pointer.relocation;
            if (onlyDated)
                dated.emplace_back(pointer.id, *pointer.modifiedAt);
            else
                kept.push_back(std::move(pointer));
        }
        result.pointers = std::move(kept);
    }
    // Taking pointers out can leave a root empty; it goes too, unless it has a move to record.
    std::erase_if(results, [](const ReconcileResult& result) { return !result.movedTo && result.pointers.empty(); });
    return dated;
}

std::set<Uuid> changedContentIDs(const std::vector<ReconcileResult>& results, const std::vector<ReconcileRoot>& inputs)
{
    InputIndex index(inputs);
    std::set<Uuid> changed;
    for (const auto& result : results) {
        for (std::size_t i = 0; i < result.pointers.size(); ++i) {
            const auto& pointer = result.pointers[i];
            if (!pointer.hash)
                continue;
            const auto* input = index.find(result, i);
            // A file hashed for the first time has no earlier hash to differ from, so it is not
            // listed.
            if (input && input->observedHash && *input->observedHash != *pointer.hash)
                changed.insert(pointer.id);
        }
    }
    return changed;
}

}
