/*
 * Reads and changes labels on behalf of the model. A change goes to the store first; when that
 * succeeds, reloadLabels publishes the new catalogue and assignments, and registerUndo records the
 * opposite operation. That opposite normally registers its own counterpart when it runs, which
 * gives redo. The queries work on the model's published values and join two sources: labels
 * assigned to a pointer, and tags in files that match a label's name without regard to case.
 */
#include <Projects/LabelOperations.h>

#include "FastHashes.h"
#include "HomePointers.h"
#include "LabelText.h"

#include <PlatformKit/UndoManager.h>

#include <algorithm>
#include <string_view>

namespace ostrel {

namespace {

// The place of each label in the catalogue, by id: one probe of a small array per assignment.
class CatalogueIndex {
public:
    // Keeps a reference to the catalogue, so the vector must outlive the index and stay unchanged
    // while it is used.
    explicit CatalogueIndex(const std::vector<LabelSummary>& labels)
        : m_labels(labels)
    {
        // The capacity is a power of two, so that a mask can replace the modulo, and at least
        // twice the number of labels, so that a probe always meets an empty slot and ends. Eight
        // labels fit in 16 slots; nine need 18 and get 32.
        std::size_t capacity = 16;
        while (capacity < labels.size() * 2)
            capacity *= 2;
        m_slots.assign(capacity, kEmpty);
        for (std::size_t index = 0; index < labels.size(); ++index) {
            auto slot = probe(labels[index].id);
            // If an id occurs twice, the first place in the catalogue is kept.
            if (m_slots[slot] == kEmpty)
                m_slots[slot] = static_cast<std::uint32_t>(index);
        }
    }

    std::optional<std::size_t> find(const Uuid& label) const
    {
        auto slot = m_slots[probe(label)];
        if (slot == kEmpty)
            return std::nullopt;
        return slot;
    }

private:
    static constexpr std::uint32_t kEmpty = ~std::uint32_t(0);

    // The slot holding `label`, or the empty one where it would go.
    std::size_t probe(const Uuid& label) const
    {
        const std::size_t mask = m_slots.size() - 1;
        // Linear probing: a collision moves on to the next slot, and the mask wraps from the last
        // slot to the first.
        for (std::size_t slot = FastUuidHash()(label) & mask;; slot = (slot + 1) & mask) {
            if (m_slots[slot] == kEmpty || m_labels[m_slots[slot]].id == label)
                return slot;
        }
    }

    const std::vector<LabelSummary>& m_labels;
    std::vector<std::uint32_t> m_slots;
};

// Labels by case-folded name; the first in catalogue order wins.
std::unordered_map<std::string, const LabelSummary*> labelsByFoldedName(const std::vector<LabelSummary>& labels)
{
    // The values point into the given vector, so the map must not be used after the catalogue is
    // replaced, as reloadLabels does.
    std::unordered_map<std::string, const LabelSummary*> byName;
    byName.reserve(labels.size());
    for (const auto& label : labels)
        byName.emplace(labeltext::folded(label.name), &label);
    return byName;
}

// Returns a pointer into the map, or null when the key is absent, so a lookup neither copies the
// value nor inserts an empty one.
template<typename Map, typename Key>
const typename Map::mapped_type* entryOf(const Map& map, const Key& key)
{
    auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

// The labels of a pointer: assigned ones, and those its tags name.
void collectLabels(const AppModel& model, const std::unordered_map<std::string, const LabelSummary*>& byName,
    const Uuid& pointer, std::set<Uuid>& into)
{
    // Both sources go into one set, so a label that is assigned and also named by a tag appears
    // once. Tags that match no label are left out.
    if (const auto* assigned = entryOf(model.labelsByPointer.get(), pointer))
        into.insert(assigned->begin(), assigned->end());
    if (const auto* tags = entryOf(model.fileTags.get(), pointer)) {
        for (const auto& tag : *tags) {
            if (const auto* label = entryOf(byName, labeltext::folded(tag)))
                into.insert((*label)->id);
        }
    }
}

}

// The result points into the published catalogue and is only good until the next reloadLabels;
// callers copy what they need before they change the store.
const LabelSummary* LabelOperations::find(const Uuid& label) const
{
    for (const auto& candidate : m_model.labels.get()) {
        if (candidate.id == label)
            return &candidate;
    }
    return nullptr;
}

void LabelOperations::logFailure(const std::exception& error) const
{
    m_log.error("Library change failed: %{public}s", error.what());
}

// Wraps an action so that it can run later on a fresh LabelOperations, as the present object may
// be a temporary. Whatever the action registers while undoing becomes the redo step. Without an
// undo manager the change simply cannot be undone.
void LabelOperations::registerUndo(UndoManager* undoManager, std::function<void(LabelOperations&)> action, const char* name)
{
    if (!undoManager)
        return;
    // The undo manager belongs to a window and may outlive the model.
    undoManager->registerUndo([alive = m_model.lifetime(), model = &m_model, action = std::move(action)] {
        if (!alive.lock())
            return;
        LabelOperations operations(*model);
        action(operations);
    });
    // Replaying a step keeps the step's name.
    if (name && !undoManager->isUndoing() && !undoManager->isRedoing())
        undoManager->setActionName(name);
}

void LabelOperations::learnPointers(const std::set<Uuid>& pointers)
{
    // The paths are read from the store again only if at least one pointer is unknown; an empty
    // set counts as known. A failed read is logged and the old paths stay.
    const auto& known = m_model.paths.get();
    if (std::all_of(pointers.begin(), pointers.end(), [&](const Uuid& pointer) { return known.contains(pointer); }))
        return;
    try {
        m_model.paths.set(m_model.store().paths());
    } catch (const std::exception& error) {
        logFailure(error);
    }
}

void LabelOperations::reloadLabels()
{
    // The two reads fail separately: if one throws, its part is published empty and the other is
    // still used. Both are finished before anything is published, so observers do not run between
    // them.
    std::vector<LabelSummary> labels;
    try {
        labels = m_model.store().labels();
    } catch (const std::exception&) {
    }
    std::unordered_map<Uuid, std::set<Uuid>> assignments;
    try {
        assignments = m_model.store().labelsByPointer();
    } catch (const std::exception&) {
    }
    // Observers of the catalogue may count labels before the assignments arrive: each change
    // comes with its own revision, so counts cached in between are not taken for the new ones.
    ++m_model.labelsRevision;
    m_model.labels.set(std::move(labels));
    ++m_model.labelsRevision;
    m_model.labelsByPointer.set(std::move(assignments));
}

std::vector<ShownLabel> LabelOperations::shownLabels(const Uuid& pointer) const
{
    std::vector<ShownLabel> shown;
    static const std::set<Uuid> none;
    const auto* assignedEntry = entryOf(m_model.labelsByPointer.get(), pointer);
    const auto& assigned = assignedEntry ? *assignedEntry : none;
    // Walking the catalogue instead of the set puts assigned labels in display order; labels that
    // come from tags follow in the order of the file's tags.
    for (const auto& label : m_model.labels.get()) {
        if (assigned.contains(label.id))
            shown.push_back({ label.name, label.tint, false, label.id });
    }
    const auto* tags = entryOf(m_model.fileTags.get(), pointer);
    if (!tags)
        return shown;
    auto byName = labelsByFoldedName(m_model.labels.get());
    for (const auto& tag : *tags) {
        const auto* matchEntry = entryOf(byName, labeltext::folded(tag));
        const LabelSummary* match = matchEntry ? *matchEntry : nullptr;
        // An assigned label is already in the list, and its entry stays marked as not coming from
        // the file.
        if (match && assigned.contains(match->id))
            continue;
        std::string lowered = labeltext::lowered(tag);
        // Catches a tag written twice. With "Work" assigned and the tags "work", "Draft" and
        // "draft", where no label is called Draft, the result is Work and then Draft: "work"
        // matches the assigned label and "draft" repeats the entry before it.
        bool repeated = std::any_of(shown.begin(), shown.end(),
            [&](const ShownLabel& entry) { return labeltext::lowered(entry.name) == lowered; });
        if (repeated)
            continue;
        if (match)
            shown.push_back({ match->name, match->tint, true, match->id });
        else
            shown.push_back({ tag, std::nullopt, true, std::nullopt });
    }
    return shown;
}

std::set<Uuid> LabelOperations::labelIDs(const LibraryDocument& document) const
{
    std::set<Uuid> ids;
    // A document without a pointer has no labels here, not even through its tags.
    auto pointer = m_model.pointerID(document);
    if (!pointer)
        return ids;
    collectLabels(m_model, labelsByFoldedName(m_model.labels.get()), *pointer, ids);
    return ids;
}

std::optional<Uuid> LabelOperations::labelID(const std::string& matchingTag) const
{
    std::string tag = labeltext::folded(matchingTag);
    for (const auto& label : m_model.labels.get()) {
        if (labeltext::folded(label.name) == tag)
            return label.id;
    }
    return std::nullopt;
}

// Keeps the documents that carry every requested label, in their given order. An empty request
// keeps them all, even those without a pointer, which any other request drops.
std::vector<LibraryDocument> LabelOperations::documents(const std::vector<LibraryDocument>& documents,
    const std::set<Uuid>& withAllLabels) const
{
    if (withAllLabels.empty())
        return documents;
    // The name map is built once for all documents, and carried is cleared and reused.
    auto byName = labelsByFoldedName(m_model.labels.get());
    std::vector<LibraryDocument> kept;
    std::set<Uuid> carried;
    for (const auto& document : documents) {
        auto pointer = m_model.pointerID(document);
        if (!pointer)
            continue;
        carried.clear();
        collectLabels(m_model, byName, *pointer, carried);
        // std::includes needs both ranges sorted the same way, which the two std::set values
        // ensure.
        if (std::includes(carried.begin(), carried.end(), withAllLabels.begin(), withAllLabels.end()))
            kept.push_back(document);
    }
    return kept;
}

// Looks at assignments only, not at file tags, because only assignments can be added or removed
// here. With three pointers, two of which have the label, the result is some.
LabelOperations::LabelState LabelOperations::labelState(const Uuid& label, const std::vector<Uuid>& pointers) const
{
    std::size_t count = 0;
    for (const auto& pointer : pointers) {
        const auto* assigned = entryOf(m_model.labelsByPointer.get(), pointer);
        if (assigned && assigned->contains(label))
            ++count;
    }
    // Tested before the comparison below, since an empty list would otherwise give 0 == 0 and
    // count as all.
    if (count == 0)
        return LabelState::none;
    return count == pointers.size() ? LabelState::all : LabelState::some;
}

// A name is refused if nothing is left after trimming, or if another label has the same name apart
// from case. The label in except is passed over, so that a label being renamed does not clash with
// itself.
bool LabelOperations::canUseLabelName(const std::string& name, const std::optional<Uuid>& except) const
{
    std::string trimmed = labeltext::trimmed(name);
    if (trimmed.empty())
        return false;
    std::string folded = labeltext::folded(trimmed);
    for (const auto& label : m_model.labels.get()) {
        if (except && label.id == *except)
            continue;
        if (labeltext::folded(label.name) == folded)
            return false;
    }
    return true;
}

// Returns a reference into the model's cache, so it stays valid after this object is gone but not
// after a later call that counts again. Labels with a count of zero have no entry, and callers
// must treat a missing one as zero.
const std::unordered_map<Uuid, std::int64_t>& LabelOperations::labelCounts() const
{
    // The cached counts are used as long as all four numbers are unchanged. reloadLabels raises
    // labelsRevision with each value it publishes, so a change of assignments alone also leads to
    // a new count.
    std::vector<std::int64_t> key { m_model.treeRevision.get(), m_model.foldersRevision, m_model.labelsRevision,
        static_cast<std::int64_t>(m_model.labels.get().size()) };
    auto& cache = m_model.labelCountsCache;
    if (cache && cache->first == key)
        return cache->second;

    // Counted by the label's place in the catalogue; the map is made at the end.
    const auto& labels = m_model.labels.get();
    CatalogueIndex indexOf(labels);
    // emplace keeps the first label of a folded name, as labelsByFoldedName does, so a tag counts
    // for the same label that shownLabels would show.
    std::unordered_map<std::string, std::size_t> indexByName;
    for (std::size_t index = 0; index < labels.size(); ++index)
        indexByName.emplace(labeltext::folded(labels[index].name), index);
    std::vector<std::int64_t> perLabel(labels.size(), 0);
    // Each Home pointer counts once. The assignments and tags are then read in their own order,
    // which walks memory far better than a lookup per document.
    const auto home = homePointers(m_model);
    for (const auto& [pointer, assigned] : m_model.labelsByPointer.get()) {
        if (!home.contains(pointer))
            continue;
        for (const auto& label : assigned) {
            // An assignment whose label is not in the catalogue is passed over.
            if (auto index = indexOf.find(label))
                ++perLabel[*index];
        }
    }
    std::vector<std::size_t> named;
    // Documents share a few tags: each spelling is folded once, not once per document.
    std::unordered_map<std::string_view, const std::size_t*> indexByTag;
    for (const auto& [pointer, tags] : m_model.fileTags.get()) {
        if (!home.contains(pointer))
            continue;
        const auto* assigned = entryOf(m_model.labelsByPointer.get(), pointer);
        named.clear();
        for (const auto& tag : tags) {
            // The keys are views of the model's own tags, which stay in place during the loop. A
            // null value records that no label matches, so such a tag is not folded again either.
            auto [known, added] = indexByTag.try_emplace(tag, nullptr);
            if (added)
                known->second = entryOf(indexByName, labeltext::folded(tag));
            const auto* index = known->second;
            // The first loop has already counted assigned labels. For a pointer with A assigned
            // and the tags "a", "b" and "B", A is skipped here and B enters named once, so each of
            // the two gains one from this pointer.
            if (!index || (assigned && assigned->contains(labels[*index].id)))
                continue;
            if (std::find(named.begin(), named.end(), *index) == named.end())
                named.push_back(*index);
        }
        for (auto index : named)
            ++perLabel[index];
    }
    std::unordered_map<Uuid, std::int64_t> counts;
    for (std::size_t index = 0; index < labels.size(); ++index) {
        if (perLabel[index] > 0)
            counts.emplace(labels[index].id, perLabel[index]);
    }
    cache.emplace(std::move(key), std::move(counts));
    return cache->second;
}

std::optional<Uuid> LabelOperations::createLabel(const std::string& named, TintChoice tint,
    const std::vector<Uuid>& assigningTo, UndoManager* undoManager)
{
    Uuid id;
    try {
        id = m_model.store().createLabel(named, std::string(Tint::rawValue(tint)));
    } catch (const std::exception& error) {
        logFailure(error);
        return std::nullopt;
    }
    // The label exists by now, so a failed assignment is only logged; the reload, the undo step
    // and the returned id still follow.
    if (!assigningTo.empty()) {
        std::set<Uuid> pointers(assigningTo.begin(), assigningTo.end());
        try {
            (void)m_model.store().assignLabel(id, pointers);
        } catch (const std::exception& error) {
            logFailure(error);
        }
        // Makes the paths of newly labelled pointers known before reloadLabels publishes their
        // assignments.
        learnPointers(pointers);
    }
    reloadLabels();
    registerUndo(undoManager, [id, undoManager](LabelOperations& operations) { operations.deleteLabel(id, undoManager); },
        "New Label");
    return id;
}

void LabelOperations::renameLabel(const Uuid& label, const std::string& to, UndoManager* undoManager)
{
    const auto* found = find(label);
    if (!found)
        return;
    // Copied now, because found points into the catalogue that reloadLabels replaces.
    std::string previous = found->name;
    try {
        m_model.store().renameLabel(label, to);
    } catch (const std::exception& error) {
        logFailure(error);
        return;
    }
    reloadLabels();
    registerUndo(undoManager,
        [label, previous, undoManager](LabelOperations& operations) { operations.renameLabel(label, previous, undoManager); },
        "Rename Label");
}

void LabelOperations::setLabelIcon(const Uuid& label, const std::optional<std::string>& to, UndoManager* undoManager)
{
    const auto* found = find(label);
    if (!found)
        return;
    // May be empty, in which case undo clears the stored icon again.
    auto previous = found->icon;
    try {
        m_model.store().setLabelIcon(label, to);
    } catch (const std::exception& error) {
        logFailure(error);
        return;
    }
    reloadLabels();
    registerUndo(undoManager,
        [label, previous, undoManager](LabelOperations& operations) { operations.setLabelIcon(label, previous, undoManager); },
        "Change Icon");
}

void LabelOperations::setLabelTint(const Uuid& label, TintChoice to, UndoManager* undoManager)
{
    const auto* found = find(label);
    if (!found)
        return;
    std::string previous = found->tint;
    try {
        m_model.store().setLabelTint(label, std::string(Tint::rawValue(to)));
    } catch (const std::exception& error) {
        logFailure(error);
        return;
    }
    reloadLabels();
    registerUndo(undoManager,
        [label, previous, undoManager](LabelOperations& operations) {
            // The tint is kept as text and has to be turned back into a choice; text that matches
            // none becomes grey.
            operations.setLabelTint(label, Tint::fromRawValue(previous).value_or(TintChoice::grey), undoManager);
        },
        "Label Colour");
}

void LabelOperations::moveLabel(const Uuid& label, const std::optional<Uuid>& after, UndoManager* undoManager)
{
    const auto& labels = m_model.labels.get();
    auto position = std::find_if(labels.begin(), labels.end(), [&](const LabelSummary& candidate) { return candidate.id == label; });
    if (position == labels.end())
        return;
    // The label in front of this one before the move is where undo puts it back; empty means it
    // was first. Moving C behind A in A, B, C records B, so undo places C after B again.
    std::optional<Uuid> predecessor;
    if (position != labels.begin())
        predecessor = std::prev(position)->id;
    try {
        m_model.store().moveLabel(label, after);
    } catch (const std::exception& error) {
        logFailure(error);
        return;
    }
    reloadLabels();
    registerUndo(undoManager,
        [label, predecessor, undoManager](LabelOperations& operations) { operations.moveLabel(label, predecessor, undoManager); },
        "Move Label");
}

void LabelOperations::deleteLabel(const Uuid& label, UndoManager* undoManager)
{
    LabelSnapshot snapshot;
    try {
        // The undo step carries this snapshot by value, since the reloaded catalogue can no longer
        // supply the label.
        snapshot = m_model.store().deleteLabel(label);
    } catch (const std::exception& error) {
        logFailure(error);
        return;
    }
    reloadLabels();
    registerUndo(undoManager, [snapshot](LabelOperations& operations) { operations.restoreLabel(snapshot); }, "Delete Label");
}

void LabelOperations::restoreLabel(const LabelSnapshot& snapshot)
{
    try {
        m_model.store().restoreLabel(snapshot);
    } catch (const std::exception& error) {
        logFailure(error);
    }
    reloadLabels();
}

void LabelOperations::addLabel(const Uuid& label, const std::set<Uuid>& to, UndoManager* undoManager)
{
    if (to.empty())
        return;
    std::set<Uuid> added;
    try {
        added = m_model.store().assignLabel(label, to);
    } catch (const std::exception& error) {
        logFailure(error);
        return;
    }
    // The undo step uses the set the store returned, not the one requested. If that set is empty
    // there is nothing to undo, so neither a reload nor a step follows.
    if (added.empty())
        return;
    learnPointers(added);
    reloadLabels();
    registerUndo(undoManager,
        [label, added, undoManager](LabelOperations& operations) { operations.removeLabel(label, added, undoManager); },
        "Add Label");
}

void LabelOperations::removeLabel(const Uuid& label, const std::set<Uuid>& from, UndoManager* undoManager)
{
    if (from.empty())
        return;
    std::set<Uuid> removed;
    try {
        removed = m_model.store().unassignLabel(label, from);
    } catch (const std::exception& error) {
        logFailure(error);
        return;
    }
    // As in addLabel, only what the store reports as removed is put back by undo.
    if (removed.empty())
        return;
    reloadLabels();
    registerUndo(undoManager,
        [label, removed, undoManager](LabelOperations& operations) { operations.reassignLabel(label, removed, undoManager); },
        "Remove Label");
}

// The undo side of removeLabel. It registers removeLabel as the next step and passes no name, so
// the step keeps the one it had.
void LabelOperations::reassignLabel(const Uuid& label, const std::set<Uuid>& to, UndoManager* undoManager)
{
    try {
        (void)m_model.store().assignLabel(label, to);
    } catch (const std::exception& error) {
        logFailure(error);
    }
    reloadLabels();
    registerUndo(undoManager,
        [label, to, undoManager](LabelOperations& operations) { operations.removeLabel(label, to, undoManager); }, nullptr);
}

}
