/*
 * Keeps the library's labels: their order, their names, and which pointers carry them. Labels and
 * assignments live in two tables of the main database, and an assignment row joins one pointer to
 * one label. Writers run inside change(), read the current rows there and save whole records back,
 * so checks and edits work from the same reading. Display order rests on sortKey, a floating-point
 * number, which lets a label move between two others without touching their rows. deleteLabel
 * returns a snapshot that restoreLabel can write back.
 */
#include <ProjectKit/LocalProjectStore.h>

#include "LabelNamePrivate.h"
#include "LibraryTablesPrivate.h"

#include <ProjectKit/ProjectStoreError.h>

#include <algorithm>

namespace ostrel {

using namespace library;

namespace {

// The rowid breaks ties, so labels with equal sort keys still come back in a steady order.
// createLabel and moveLabel rely on this order when they take the first, last or next row.
std::vector<LabelRecord> labelRecords(SqliteDatabase& database)
{
    return fetchAll(database, std::string("SELECT ") + kLabelColumns + " FROM main.LabelRecord ORDER BY sortKey, rowid",
        readLabel);
}

std::vector<LabelAssignmentRecord> assignmentRecords(SqliteDatabase& database, const Uuid& label)
{
    return fetchByUuid(database, "SELECT id, pointerId, labelId FROM main.LabelAssignmentRecord WHERE labelId = ?1 ORDER BY rowid",
        label, [](const SqliteStatement& s) {
            return LabelAssignmentRecord { columnUuid(s, 0), columnUuid(s, 1), columnUuid(s, 2) };
        });
}

}

// Throws unknownLabel when no row has this id, so callers can use the result without a check of
// their own.
LabelRecord LocalProjectStore::labelRecord(const Uuid& id)
{
    auto rows = fetchByUuid(m_database,
        std::string("SELECT ") + kLabelColumns + " FROM main.LabelRecord WHERE id = ?1 ORDER BY rowid LIMIT 1", id, readLabel);
    if (rows.empty())
        throw ProjectStoreError(ProjectStoreErrorCode::unknownLabel);
    return rows.front();
}

// Expects a name that is already trimmed: a name of spaces counts as empty only after
// trimmedLabelName. The label given as except is passed over, so a rename can keep its own name;
// with nullopt no label is passed over.
void LocalProjectStore::checkLabelName(const std::string& name, const std::optional<Uuid>& except)
{
    if (name.empty())
        throw ProjectStoreError(ProjectStoreErrorCode::labelNameEmpty);
    for (const auto& label : labelRecords(m_database)) {
        if (label.id == except)
            continue;
        if (labelNamesEqual(label.name, name))
            throw ProjectStoreError(ProjectStoreErrorCode::labelNameTaken);
    }
}

std::vector<LabelSummary> LocalProjectStore::labels()
{
    std::vector<LabelSummary> result;
    for (auto& label : labelRecords(m_database))
        result.push_back({ label.id, label.name, label.tint, label.icon });
    return result;
}

Uuid LocalProjectStore::createLabel(const std::string& name, const std::string& tint)
{
    return change([&] {
        std::string trimmed = trimmedLabelName(name);
        checkLabelName(trimmed, std::nullopt);
        auto existing = labelRecords(m_database);
        // One past the last key puts the new label at the end: after keys 0, 1 and 2.5 it gets
        // 3.5. The first label gets 0.
        double key = existing.empty() ? 0.0 : existing.back().sortKey + 1.0;
        LabelRecord label { Uuid::random(), trimmed, tint, key, std::nullopt };
        save(m_database, label);
        return label.id;
    });
}

void LocalProjectStore::renameLabel(const Uuid& id, const std::string& name)
{
    change([&] {
        std::string trimmed = trimmedLabelName(name);
        // Read before the name check, so an unknown id is reported as unknownLabel even when the
        // name is bad too.
        auto label = labelRecord(id);
        checkLabelName(trimmed, id);
        label.name = trimmed;
        save(m_database, label);
    });
}

void LocalProjectStore::setLabelTint(const Uuid& id, const std::string& tint)
{
    change([&] {
        auto label = labelRecord(id);
        label.tint = tint;
        save(m_database, label);
    });
}

void LocalProjectStore::setLabelIcon(const Uuid& id, const std::optional<std::string>& icon)
{
    change([&] {
        auto label = labelRecord(id);
        label.icon = icon;
        save(m_database, label);
    });
}

// Places the label right after the given one. It goes to the front when after is unset, names no
// label, or names the label itself, since that row is taken out of the list first.
void LocalProjectStore::moveLabel(const Uuid& id, const std::optional<Uuid>& after)
{
    change([&] {
        auto label = labelRecord(id);
        auto others = labelRecords(m_database);
        std::erase_if(others, [&](const LabelRecord& other) { return other.id == id; });
        for (int pass = 0; pass < 2; ++pass) {
            auto target = others.end();
            if (after)
                target = std::find_if(others.begin(), others.end(), [&](const LabelRecord& other) { return other.id == *after; });
            if (target == others.end()) {
                label.sortKey = others.empty() ? 0.0 : others.front().sortKey - 1.0;
                break;
            }
            auto next = std::next(target);
            if (next == others.end()) {
                label.sortKey = target->sortKey + 1.0;
                break;
            }
            // Between keys 1 and 2 the label gets 1.5. Repeated moves into one gap halve it until
            // the midpoint rounds onto a neighbour, and equal keys have no midpoint between them,
            // hence the strict test on both sides.
            double middle = (target->sortKey + next->sortKey) * 0.5;
            if (target->sortKey < middle && middle < next->sortKey) {
                label.sortKey = middle;
                break;
            }
            // No room left between the neighbours: renumber the others in their order, as
            // project trees do, and place again.
            for (std::size_t index = 0; index < others.size(); ++index) {
                // Whole numbers leave a gap of 1 between neighbours, so the second pass finds
                // room: a target at index 3 gives 3.5.
                others[index].sortKey = static_cast<double>(index);
                save(m_database, others[index]);
            }
            label.sortKey = static_cast<double>(others.size());
        }
        save(m_database, label);
    });
}

LabelSnapshot LocalProjectStore::deleteLabel(const Uuid& id)
{
    return change([&] {
        auto label = labelRecord(id);
        // Read before the deletes below, because the snapshot needs the pointers that these rows
        // name.
        auto assignments = assignmentRecords(m_database, id);
        LabelSnapshot snapshot { label.id, label.name, label.tint, label.sortKey, label.icon, {} };
        for (const auto& assignment : assignments)
            snapshot.pointers.push_back(assignment.pointerId);
        executeWithUuid(m_database, "DELETE FROM main.LabelAssignmentRecord WHERE labelId = ?1", id);
        executeWithUuid(m_database, "DELETE FROM main.LabelRecord WHERE id = ?1", id);
        return snapshot;
    });
}

// The label returns under its old id and sort key, so it takes its former place. The assignment
// rows get new ids, as the snapshot holds only their pointers.
void LocalProjectStore::restoreLabel(const LabelSnapshot& snapshot)
{
    change([&] {
        save(m_database, LabelRecord { snapshot.id, snapshot.name, snapshot.tint, snapshot.sortKey, snapshot.icon });
        for (const auto& pointerID : snapshot.pointers)
            save(m_database, LabelAssignmentRecord { Uuid::random(), pointerID, snapshot.id });
    });
}

// Returns just the pointers that gained the label. If A carries it and A and B are passed, the
// result is B alone, which a caller can hand to unassignLabel to take back this call and leave A
// as it was.
std::set<Uuid> LocalProjectStore::assignLabel(const Uuid& id, const std::set<Uuid>& pointers)
{
    return change([&] {
        // Called for its exception: without it, rows could be saved for a label that does not
        // exist.
        labelRecord(id);
        std::set<Uuid> carrying;
        for (const auto& assignment : assignmentRecords(m_database, id))
            carrying.insert(assignment.pointerId);
        std::set<Uuid> added;
        for (const auto& pointerID : pointers) {
            if (carrying.contains(pointerID))
                continue;
            save(m_database, LabelAssignmentRecord { Uuid::random(), pointerID, id });
            added.insert(pointerID);
        }
        return added;
    });
}

// Returns the pointers that lost the label. Rows are deleted by their own id, so duplicate rows
// for one pointer all go and it is reported once. An unknown label has no rows and gives an empty
// set, not an error.
std::set<Uuid> LocalProjectStore::unassignLabel(const Uuid& id, const std::set<Uuid>& pointers)
{
    return change([&] {
        std::set<Uuid> removed;
        auto remove = m_database.prepare("DELETE FROM main.LabelAssignmentRecord WHERE id = ?1");
        for (const auto& assignment : assignmentRecords(m_database, id)) {
            if (!pointers.contains(assignment.pointerId))
                continue;
            // The statement is prepared once and run for many rows; SQLite needs a reset before
            // new values can be bound.
            remove.reset();
            bindUuid(remove, 1, assignment.id);
            remove.run();
            removed.insert(assignment.pointerId);
        }
        return removed;
    });
}

// Pointers without labels have no entry, so look them up with find and not with at.
std::unordered_map<Uuid, std::set<Uuid>> LocalProjectStore::labelsByPointer()
{
    std::unordered_map<Uuid, std::set<Uuid>> result;
    auto statement = m_database.prepare("SELECT pointerId, labelId FROM main.LabelAssignmentRecord ORDER BY rowid");
    while (statement.step())
        result[columnUuid(statement, 0)].insert(columnUuid(statement, 1));
    return result;
}

}
