#include <ProjectKit/ReconcileInputCache.h>

#include "LibraryTablesPrivate.h"

#include <algorithm>
#include <cctype>

namespace ostrel {

using namespace library;

void ReconcileInputEdits::merge(const ReconcileInputEdits& other)
{
    everything = everything || other.everything;
    pointers.insert(other.pointers.begin(), other.pointers.end());
}

namespace {

// Ids are stored upper-case, but the whole read accepts either case: look for both spellings,
// first stored first, as the whole read matches them.
SqliteStatement& bindSpellings(SqliteStatement& statement, const Uuid& id)
{
    auto upper = id.toString();
    auto lower = upper;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    statement.reset();
    statement.bindText(1, upper);
    statement.bindText(2, lower);
    return statement;
}

}

std::shared_ptr<const std::vector<ReconcileRoot>> ReconcileInputCache::refresh(SqliteDatabase& database,
    const ReconcileInputEdits& edits)
{
    try {
        m_lastReadWhole = !m_inputs || edits.everything || edits.pointers.size() > kPatchLimit
            || !patch(database, edits.pointers);
        if (m_lastReadWhole)
            readWhole(database);
    } catch (...) {
        // Nothing half-patched is left behind should a read fail.
        m_inputs.reset();
        m_places.clear();
        m_roots.clear();
        throw;
    }
    return m_inputs;
}

void ReconcileInputCache::readWhole(SqliteDatabase& database)
{
    m_inputs.reset();
    m_places.clear();
    m_roots.clear();
    auto inputs = std::make_shared<std::vector<ReconcileRoot>>(reconcileInputs(std::nullopt, database));
    for (std::size_t r = 0; r < inputs->size(); ++r) {
        const auto& root = (*inputs)[r];
        m_roots.try_emplace(root.rootID, r);
        for (std::size_t p = 0; p < root.pointers.size(); ++p)
            m_places.try_emplace(root.pointers[p].id, r, p);
    }
    m_inputs = std::move(inputs);
}

bool ReconcileInputCache::patch(SqliteDatabase& database, const std::set<Uuid>& pointers)
{
    if (pointers.empty())
        return true;
    // The last pass may still hold what it was given: patch a copy then.
    if (m_inputs.use_count() > 1)
        m_inputs = std::make_shared<std::vector<ReconcileRoot>>(*m_inputs);
    auto& roots = *m_inputs;

    auto pointerRow = database.prepare("SELECT rootId, relativePath, lastReadHash FROM main.PointerRecord "
                                       "WHERE id IN (?1, ?2) ORDER BY rowid LIMIT 1");
    auto stateRow = database.prepare("SELECT state, observedHash, modifiedAt, size FROM local.LocalStateRecord "
                                     "WHERE pointerId IN (?1, ?2) ORDER BY rowid LIMIT 1");
    auto refRow = database.prepare("SELECT bookmark, lastKnownPath FROM local.LocalPointerRefRecord "
                                   "WHERE pointerId IN (?1, ?2) ORDER BY rowid LIMIT 1");
    for (const auto& id : pointers) {
        auto place = m_places.find(id);
        if (!bindSpellings(pointerRow, id).step()) {
            // A pointer that went leaves a gap in its root: read whole. One never read (a state
            // of no pointer) changes nothing.
            if (place != m_places.end())
                return false;
            continue;
        }
        auto rootID = columnUuid(pointerRow, 0);
        if (place == m_places.end()) {
            // A new pointer of a root already read joins it; one of another root needs the
            // root's grant, which only the whole read matches.
            auto root = m_roots.find(rootID);
            if (root == m_roots.end())
                return false;
            auto& list = roots[root->second].pointers;
            list.push_back(ReconcileRoot::Pointer { id });
            place = m_places.try_emplace(id, root->second, list.size() - 1).first;
        } else if (roots[place->second.first].rootID != rootID) {
            return false;
        }
        auto& pointer = roots[place->second.first].pointers[place->second.second];
        pointer.relativePath = pointerRow.columnText(1);
        pointer.lastReadHash = pointerRow.columnOptionalText(2);

        pointer.previous.reset();
        pointer.observedHash.reset();
        pointer.modifiedAt.reset();
        pointer.size.reset();
        if (bindSpellings(stateRow, id).step()) {
            pointer.previous = pointerStateFromRawValue(stateRow.columnText(0));
            pointer.observedHash = stateRow.columnOptionalText(1);
            pointer.modifiedAt = columnOptionalDate(stateRow, 2);
            pointer.size = stateRow.columnOptionalInt(3);
        }
        pointer.refBookmark.reset();
        pointer.refPath.reset();
        if (bindSpellings(refRow, id).step()) {
            pointer.refBookmark = refRow.columnBlob(0);
            pointer.refPath = refRow.columnText(1);
        }
    }
    return true;
}

}
