#pragma once

#include <ProjectKit/Reconciler.h>

#include <PlatformKit/SqliteDatabase.h>
#include <PlatformKit/Uuid.h>

#include <cstddef>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel {

// What changed, since the pass's inputs were last read, in the records a pass reads.
struct ReconcileInputEdits {
    // A root or grant changed, a pointer went, or a writer nobody watched committed: the
    // inputs have to be read whole.
    bool everything = false;
    // Pointers whose own record, state or reference changed.
    std::set<Uuid> pointers;

    bool empty() const { return !everything && pointers.empty(); }
    void merge(const ReconcileInputEdits& other);
};

// The inputs of the last pass, brought up to date for the next one by reading again only the
// rows of the pointers that were edited in between. Use it on one thread at a time.
class ReconcileInputCache {
public:
    // Past this many edited pointers one whole read costs less than the look-ups one by one.
    static constexpr std::size_t kPatchLimit = 256;

    // The inputs as the records now say, read whole the first time, after `edits` of
    // everything or of more than kPatchLimit pointers, and when an edited pointer went or
    // changed its root; otherwise only the edited pointers' rows are read. Call it inside one
    // read transaction. Throws SqliteError; the cache is then empty and the next call reads whole.
    std::shared_ptr<const std::vector<ReconcileRoot>> refresh(SqliteDatabase& database,
        const ReconcileInputEdits& edits);

    // Whether the last refresh read every row.
    bool lastReadWhole() const { return m_lastReadWhole; }

private:
    void readWhole(SqliteDatabase& database);
    bool patch(SqliteDatabase& database, const std::set<Uuid>& pointers);

    std::shared_ptr<std::vector<ReconcileRoot>> m_inputs;
    // Where each pointer sits: its root's index and its own within that root.
    std::unordered_map<Uuid, std::pair<std::size_t, std::size_t>> m_places;
    std::unordered_map<Uuid, std::size_t> m_roots;
    bool m_lastReadWhole = false;
};

}
