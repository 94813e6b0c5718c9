/*
 * Tests the operations on labels: what a document shows, how lists are filtered and counted, and
 * how edits are undone. A label reaches a document by an assignment in the library or by a tag in
 * the file that matches its name; display, filters and counts use both, but the all, some or none
 * state uses assignments alone. Edits go through the model to the store and register undo when
 * given a manager. Tests call endEvent after such edits, before they read or use the undo history.
 * The last tests compare the counts with independent recounts.
 */
#include "LabelTestSupport.h"

#include <LibraryBrowser/AppModelLibrarySource.h>
#include <LibraryBrowser/LibraryQueries.h>
#include <LibraryBrowser/LibraryScope.h>

#include <algorithm>
#include <random>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Keeps the catalogue order, because the tests for moving and deleting labels compare it.
std::vector<std::string> namesOf(const std::vector<LabelSummary>& labels)
{
    std::vector<std::string> names;
    for (const auto& label : labels)
        names.push_back(label.name);
    return names;
}

// Sets nothing but the target, which is enough for the filters to find the labels of a document
// that has a pointer.
LibraryDocument pointerDocument(const Uuid& pointer)
{
    LibraryDocument document;
    document.target = LibraryDocument::Target::pointer(pointer);
    return document;
}

}

class LabelOperationsTest : public LabelModelTest { };

TEST_F(LabelOperationsTest, ShownLabelsPutLibraryLabelsFirstAndMatchTagsIgnoringCase)
{
    auto work = label("Work", TintChoice::green);
    auto urgent = label("Urgent", TintChoice::red);
    auto pointer = document("a.md");
    labels().addLabel(work, { pointer }, nullptr);
    // The tag "work" repeats an assigned label and is dropped. "urgent" matches a label that is
    // not assigned, so it takes that label's spelling and tint but is flagged as coming from the
    // file. "Idea" and "idea" are one tag, shown in its first spelling, and tags without a label
    // have no tint or id.
    model.fileTags.set({ { pointer, { "work", "urgent", "Idea", "idea", "Elsewhere" } } });

    auto shown = labels().shownLabels(pointer);
    std::vector<ShownLabel> expected {
        { "Work", "green", false, work },
        { "Urgent", "red", true, urgent },
        { "Idea", std::nullopt, true, std::nullopt },
        { "Elsewhere", std::nullopt, true, std::nullopt },
    };
    EXPECT_EQ(shown, expected);
    // The id joins the origin and the lowercased name, so a label from the library and a tag from
    // the file cannot share one.
    EXPECT_EQ(shown[0].id(), "label:work");
    EXPECT_EQ(shown[1].id(), "file:urgent");
    EXPECT_TRUE(labels().shownLabels(Uuid::random()).empty());
}

TEST_F(LabelOperationsTest, FiltersCountTagsThatNameALabel)
{
    auto work = label("Work");
    auto urgent = label("Urgent");
    auto both = document("both.md");
    auto onlyWork = document("work.md");
    auto tagged = document("tagged.md");
    labels().addLabel(work, { both, onlyWork }, nullptr);
    labels().addLabel(urgent, { both }, nullptr);
    model.fileTags.set({ { tagged, { "URGENT", "work", "other" } } });

    std::vector<LibraryDocument> list { pointerDocument(both), pointerDocument(onlyWork), pointerDocument(tagged) };
    // An empty choice filters nothing and returns the list unchanged.
    EXPECT_EQ(labels().documents(list, {}), list);
    // Several chosen labels must all be present. The second document has Work alone and drops out,
    // while the third has no assignments and qualifies through its two tags.
    EXPECT_EQ(labels().documents(list, { work, urgent }), (std::vector<LibraryDocument> { list[0], list[2] }));
    EXPECT_EQ(labels().documents(list, { work }), list);
    EXPECT_EQ(labels().labelIDs(list[2]), (std::set<Uuid> { work, urgent }));
    EXPECT_EQ(labels().labelID("wORK"), work);
    EXPECT_EQ(labels().labelID("other"), std::nullopt);

    // A watched-folder file whose path has no pointer carries nothing.
    LibraryDocument loose;
    loose.target = LibraryDocument::Target::folderFile(Uuid::random(), "x.md");
    loose.path = (files.path() / "nowhere" / "x.md").string();
    EXPECT_TRUE(labels().labelIDs(loose).empty());
    EXPECT_TRUE(labels().documents({ loose }, { work }).empty());
}

TEST_F(LabelOperationsTest, LabelStateComesFromLibraryAssignmentsOnly)
{
    auto work = label("Work");
    auto a = document("a.md");
    auto b = document("b.md");
    auto c = document("c.md");
    labels().addLabel(work, { a, b }, nullptr);
    model.fileTags.set({ { c, { "Work" } } });

    struct Case {
        std::vector<Uuid> pointers;
        AppModel::LabelState state;
    };
    // An empty selection gives none, although "all of nothing" would hold in logic. The document
    // with just a tag counts as unlabelled, which makes the mix of three "some". A pointer passed
    // twice must not be taken for a second document that lacks the label.
    const std::vector<Case> cases {
        { {}, AppModel::LabelState::none },
        { { c }, AppModel::LabelState::none },
        { { a, b, c }, AppModel::LabelState::some },
        { { a, b }, AppModel::LabelState::all },
        { { a, a }, AppModel::LabelState::all },
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(labels().labelState(work, cases[index].pointers), cases[index].state);
    }
}

TEST_F(LabelOperationsTest, LabelNamesMustBeFilledAndFree)
{
    auto work = label("work");
    struct Case {
        std::string name;
        std::optional<Uuid> except;
        bool usable;
    };
    // Names are trimmed, line breaks included, and compared without regard to case. The exception
    // is the label being renamed: it does not stand in its own way, so "work" may become "Work".
    const std::vector<Case> cases {
        { "   ", std::nullopt, false },
        { "\n\t", std::nullopt, false },
        { "WORK", std::nullopt, false },
        { "  Work \n", std::nullopt, false },
        { "Work", work, true },
        { "Home", std::nullopt, true },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(labels().canUseLabelName(testCase.name, testCase.except), testCase.usable);
    }
}

TEST_F(LabelOperationsTest, CreatingWithDocumentsIsOneUndoStep)
{
    auto a = document("a.md");
    auto b = document("b.md");
    // The name is stored trimmed. The label and its two assignments must form a single undo step,
    // so that one undo leaves neither the label nor stray assignments.
    auto id = labels().createLabel("  Reading  ", TintChoice::purple, { a, b }, &undo);
    endEvent();
    ASSERT_TRUE(id);
    ASSERT_EQ(model.labels.get().size(), 1u);
    EXPECT_EQ(model.labels.get()[0].name, "Reading");
    EXPECT_EQ(model.labels.get()[0].tint, "purple");
    EXPECT_EQ(labels().labelState(*id, { a, b }), AppModel::LabelState::all);
    EXPECT_EQ(undo.undoActionName(), "New Label");

    undo.undo();
    EXPECT_TRUE(model.labels.get().empty());
    EXPECT_TRUE(model.labelsByPointer.get().empty());

    // A taken name is refused by the store: logged, nothing registered.
    label("Taken");
    endEvent();
    // Empties the history first, so that canUndo below speaks for the refused creation alone.
    undo.removeAllActions();
    EXPECT_EQ(labels().createLabel("taken", TintChoice::red, {}, &undo), std::nullopt);
    EXPECT_TRUE(log.contains("Library change failed: "));
    EXPECT_FALSE(undo.canUndo());
}

// The sidebar counts labels on every change of the catalogue or the assignments; a count read
// between the two must not stand in for the count once both have arrived.
TEST_F(LabelOperationsTest, CountsReadWhileANewLabelArrivesAreNotKept)
{
    auto a = document("a.md");
    project("P", { a });
    // Written by whichever observer runs last, so after the creation it holds the count seen once
    // both changes have been announced.
    std::optional<std::int64_t> lastSeen;
    auto count = [&] {
        const auto& catalogue = model.labels.get();
        auto reading = std::find_if(catalogue.begin(), catalogue.end(), [](const LabelSummary& label) { return label.name == "Reading"; });
        if (reading == catalogue.end())
            return;
        const auto& counts = labels().labelCounts();
        auto found = counts.find(reading->id);
        // The counts leave out labels that no document carries, so a missing entry means zero.
        lastSeen = found == counts.end() ? 0 : found->second;
    };
    // Both observers read the counts in the middle of the creation. A cache filled when the label
    // arrives before its assignment would hold no entry for it, and the second reading must give 1
    // and not that stale result.
    auto onLabels = model.labels.observe([&](const auto&) { count(); });
    auto onAssignments = model.labelsByPointer.observe([&](const auto&) { count(); });
    ASSERT_TRUE(labels().createLabel("Reading", TintChoice::blue, { a }, nullptr));
    EXPECT_EQ(lastSeen, 1);
}

TEST_F(LabelOperationsTest, AddingAndRemovingTouchOnlyWhatChanged)
{
    auto work = label("Work");
    auto a = document("a.md");
    auto b = document("b.md");
    auto c = document("c.md");
    labels().addLabel(work, { a, b }, nullptr);
    auto revision = model.labelsRevision;

    // Both documents already have the label, so the call must neither register an undo step nor
    // raise the revision.
    labels().addLabel(work, { a, b }, &undo);
    endEvent();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(model.labelsRevision, revision);

    // The third document never had the label, so the step covers the second alone. Undoing must
    // not give the label to the third, and redoing must leave the first as it is.
    labels().removeLabel(work, { b, c }, &undo);
    endEvent();
    EXPECT_EQ(undo.undoActionName(), "Remove Label");
    EXPECT_EQ(labels().labelState(work, { a, b, c }), AppModel::LabelState::some);
    undo.undo();
    EXPECT_EQ(labels().labelState(work, { a, b }), AppModel::LabelState::all);
    EXPECT_EQ(labels().labelState(work, { c }), AppModel::LabelState::none);
    undo.redo();
    EXPECT_EQ(labels().labelState(work, { b }), AppModel::LabelState::none);
    EXPECT_EQ(labels().labelState(work, { a }), AppModel::LabelState::all);

    // Here the first document already has the label, so undoing the addition takes it from the
    // third and leaves the first labelled.
    labels().addLabel(work, { a, c }, &undo);
    endEvent();
    EXPECT_EQ(undo.undoActionName(), "Add Label");
    undo.undo();
    EXPECT_EQ(labels().labelState(work, { a }), AppModel::LabelState::all);
    EXPECT_EQ(labels().labelState(work, { c }), AppModel::LabelState::none);
    undo.redo();
    EXPECT_EQ(labels().labelState(work, { a, c }), AppModel::LabelState::all);
}

TEST_F(LabelOperationsTest, MovingPlacesALabelAfterAnotherAndUndoPutsItBack)
{
    std::vector<Uuid> ids;
    for (const char* name : { "One", "Two", "Three", "Four", "Five" })
        ids.push_back(label(name));
    // The second argument is the label to stand behind: Three goes after One and pushes Two back a
    // place.
    labels().moveLabel(ids[2], ids[0], &undo);
    endEvent();
    EXPECT_EQ(namesOf(model.labels.get()), (std::vector<std::string> { "One", "Three", "Two", "Four", "Five" }));
    EXPECT_EQ(undo.undoActionName(), "Move Label");
    undo.undo();
    EXPECT_EQ(namesOf(model.labels.get()), (std::vector<std::string> { "One", "Two", "Three", "Four", "Five" }));
    undo.redo();
    EXPECT_EQ(namesOf(model.labels.get()), (std::vector<std::string> { "One", "Three", "Two", "Four", "Five" }));

    // Without a label to stand behind, the moved one goes to the front. Undo has to find its old
    // place at the end.
    labels().moveLabel(ids[4], std::nullopt, &undo);
    endEvent();
    EXPECT_EQ(namesOf(model.labels.get()).front(), "Five");
    undo.undo();
    EXPECT_EQ(namesOf(model.labels.get()).back(), "Five");

    // A label the catalogue does not hold: nothing, not even a log line.
    log.clear();
    undo.removeAllActions();
    labels().moveLabel(Uuid::random(), std::nullopt, &undo);
    labels().renameLabel(Uuid::random(), "X", &undo);
    labels().setLabelTint(Uuid::random(), TintChoice::red, &undo);
    labels().setLabelIcon(Uuid::random(), "leaf", &undo);
    endEvent();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(LabelOperationsTest, RenameIconAndColourUndoAndRedo)
{
    auto work = label("Work", TintChoice::green);
    labels().renameLabel(work, "Job", &undo);
    endEvent();
    // Renaming, icon and tint each register a step under a name of their own, and undo brings back
    // the earlier value, including the absence of an icon.
    EXPECT_EQ(model.labels.get()[0].name, "Job");
    EXPECT_EQ(undo.undoActionName(), "Rename Label");
    undo.undo();
    EXPECT_EQ(model.labels.get()[0].name, "Work");
    EXPECT_EQ(undo.redoActionName(), "Rename Label");
    undo.redo();
    EXPECT_EQ(model.labels.get()[0].name, "Job");

    labels().setLabelIcon(work, "leaf", &undo);
    endEvent();
    EXPECT_EQ(undo.undoActionName(), "Change Icon");
    EXPECT_EQ(model.labels.get()[0].icon, "leaf");
    undo.undo();
    EXPECT_EQ(model.labels.get()[0].icon, std::nullopt);

    labels().setLabelTint(work, TintChoice::teal, &undo);
    endEvent();
    EXPECT_EQ(undo.undoActionName(), "Label Colour");
    undo.undo();
    EXPECT_EQ(model.labels.get()[0].tint, "green");

    // A stored tint that names no choice comes back as grey.
    store->setLabelTint(work, "gray");
    // The tint was written straight to the store, so the model must reload before the next edit
    // can take it as the old value.
    labels().reloadLabels();
    labels().setLabelTint(work, TintChoice::red, &undo);
    endEvent();
    undo.undo();
    EXPECT_EQ(model.labels.get()[0].tint, "grey");
}

TEST_F(LabelOperationsTest, UndoingADeletionRestoresEverythingAndOffersNoRedo)
{
    auto first = label("First");
    auto work = label("Work", TintChoice::orange);
    label("Last");
    labels().setLabelIcon(work, "leaf", nullptr);
    auto a = document("a.md");
    labels().addLabel(work, { a }, nullptr);
    // A copy taken before the deletion. Comparing it after the undo covers the id, the name, the
    // tint, the icon and the place between First and Last.
    auto before = model.labels.get();

    labels().deleteLabel(work, &undo);
    endEvent();
    EXPECT_EQ(undo.undoActionName(), "Delete Label");
    EXPECT_EQ(namesOf(model.labels.get()), (std::vector<std::string> { "First", "Last" }));
    EXPECT_TRUE(model.labelsByPointer.get().empty());

    undo.undo();
    EXPECT_EQ(model.labels.get(), before);
    EXPECT_EQ(labels().labelState(work, { a }), AppModel::LabelState::all);
    EXPECT_FALSE(undo.canRedo());
    (void)first;
}

TEST_F(LabelOperationsTest, CountsFollowAssignmentsTagsAndRevisions)
{
    auto work = label("Work");
    auto idle = label("Idle");
    auto a = document("a.md");
    auto b = document("b.md");
    auto c = document("c.md");
    project("P", { a, b, c });
    labels().addLabel(work, { a, b }, nullptr);
    // The first document carries Work both as an assignment and as a tag and must count once. With
    // the second assigned and the third tagged, that makes 3.
    model.fileTags.set({ { a, { "work" } }, { c, { "Work" } } });

    auto counts = labels().labelCounts();
    EXPECT_EQ(counts.at(work), 3);
    EXPECT_FALSE(counts.contains(idle));

    // The counts were already read above, so this assignment has to make an earlier result
    // invalid.
    labels().addLabel(idle, { c }, nullptr);
    EXPECT_EQ(labels().labelCounts().at(idle), 1);
}

TEST_F(LabelOperationsTest, ARandomRunOfEditsUndoneRestoresTheStore)
{
    std::vector<Uuid> pointers;
    for (int index = 0; index < 6; ++index)
        pointers.push_back(document("d" + std::to_string(index) + ".md"));
    std::vector<Uuid> ids { label("Alpha"), label("Beta"), label("Gamma") };
    labels().addLabel(ids[0], { pointers[0], pointers[1] }, nullptr);
    // The starting state is read from the store and kept by value; the edits above it were made
    // without an undo manager.
    const auto startLabels = store->labels();
    const auto startAssignments = store->labelsByPointer();

    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(20261216);
    // Gives an index from 0 to size - 1. The size must not be 0, as the subtraction would wrap
    // around, so an empty catalogue is ruled out before picking from it.
    auto pick = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(random); };
    // Draws three times into a set, so repeats merge and the result holds one to three documents.
    auto somePointers = [&] {
        std::set<Uuid> chosen;
        for (int index = 0; index < 3; ++index)
            chosen.insert(pointers[pick(pointers.size())]);
        return chosen;
    };
    int steps = 0;
    for (int round = 0; round < 60; ++round) {
        const auto& current = model.labels.get();
        // Copies the id out of the catalogue, because the edits below may replace the list that it
        // came from. Without a label there is no target, and the edits that need one are skipped.
        auto target = current.empty() ? std::optional<Uuid>() : std::optional<Uuid>(current[pick(current.size())].id);
        switch (pick(8)) {
        case 0:
            // The round number keeps new and renamed labels distinct, so no edit is refused
            // because its name is taken.
            if (auto id = labels().createLabel("New " + std::to_string(round), TintChoice::yellow,
                    { pointers[pick(pointers.size())] }, &undo))
                ids.push_back(*id);
            break;
        case 1:
            if (target)
                labels().renameLabel(*target, "Renamed " + std::to_string(round), &undo);
            break;
        case 2:
            if (target)
                labels().setLabelTint(*target, Tint::allCases[pick(8)], &undo);
            break;
        case 3:
            if (target)
                labels().setLabelIcon(*target, round % 2 ? std::optional<std::string>("leaf") : std::nullopt, &undo);
            break;
        case 4:
            if (target && !current.empty())
                labels().moveLabel(*target, current[pick(current.size())].id, &undo);
            break;
        case 5:
            if (target)
                labels().addLabel(*target, somePointers(), &undo);
            break;
        case 6:
            if (target)
                labels().removeLabel(*target, somePointers(), &undo);
            break;
        case 7:
            if (target)
                labels().deleteLabel(*target, &undo);
            break;
        }
        endEvent();
        ++steps;
    }
    int undone = 0;
    // Rounds that changed nothing leave no step, so there can be fewer undos than the 60 rounds.
    // The limit of 65 ends the loop if undoing ever kept adding new steps.
    while (undo.canUndo() && undone < steps + 5) {
        undo.undo();
        ++undone;
    }
    // The store and the model are compared separately, since an undo could restore one and leave
    // the other behind.
    EXPECT_EQ(store->labels(), startLabels);
    EXPECT_EQ(store->labelsByPointer(), startAssignments);
    EXPECT_EQ(model.labels.get(), startLabels);
}

TEST_F(LabelOperationsTest, CountsOfFiftyThousandDocumentsAndFiftyLabelsMatchAPlainRecount)
{
    fillLargeLibrary(model, 50000, 50);
    const auto& counts = LabelOperations(model).labelCounts();

    std::unordered_map<std::string, Uuid> byName;
    for (const auto& label : model.labels.get())
        byName.emplace(label.name, label.id);
    std::unordered_map<Uuid, std::int64_t> recount;
    for (const auto& recent : model.recents.get()) {
        // A set, so that a label that is both assigned and tagged on one document is counted once.
        std::set<Uuid> carried;
        if (auto found = model.labelsByPointer.get().find(recent.pointerID); found != model.labelsByPointer.get().end())
            carried = found->second;
        if (auto found = model.fileTags.get().find(recent.pointerID); found != model.fileTags.get().end()) {
            for (const auto& tag : found->second) {
                std::string lower = tag;
                // The parameter is an unsigned char because tolower is undefined for negative
                // values, which a plain char can hold for bytes beyond ASCII.
                std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
                for (const auto& [name, id] : byName) {
                    std::string lowerName = name;
                    std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(), [](unsigned char c) { return std::tolower(c); });
                    if (lowerName == lower)
                        carried.insert(id);
                }
            }
        }
        // Adds entries just for labels that are carried, so unused labels are absent here as they
        // are in labelCounts, and the two maps can be compared whole.
        for (const auto& id : carried)
            ++recount[id];
    }
    EXPECT_EQ(counts, recount);
    // A second LabelOperations hands out the same object, so the result is kept outside these
    // short-lived objects and is not built anew when nothing has changed.
    EXPECT_EQ(&LabelOperations(model).labelCounts(), &counts);
}

TEST_F(LabelOperationsTest, CountsAgreeWithARecountOverTheHomeList)
{
    auto work = label("Work");
    auto idea = label("Idea");
    auto a = document("a.md");
    auto b = document("b.md");
    auto c = document("c.md");
    files.write("Watched/x.md", "# X\n");
    files.write("Watched/y.md", "# Y\n");
    auto research = project("Research", { a, b });
    store->addWatchedFolder(files.path() / "Watched", research, std::nullopt);
    // Gives one watched file a pointer, so it can be assigned a label, while the other stays known
    // by its listing alone.
    auto x = store->pointerID(files.path() / "Watched" / "x.md");
    model.reloadProjects();
    model.paths.set(store->paths());
    // The watched folder was added after the two documents, so it is the last child of the
    // project.
    auto folder = store->children(std::nullopt, research).back().pointerID;
    ASSERT_TRUE(folder);
    model.listings.set({ { *folder, { "x.md", "y.md" } } });
    std::vector<RecentFile> recents;
    // The first document is now in the project and among the recent files, and Home must still
    // count it once. The third is reached through the recent files alone.
    for (const auto& pointer : { a, c }) {
        RecentFile recent;
        recent.pointerID = pointer;
        recent.path = model.paths.get().at(pointer);
        recents.push_back(recent);
    }
    model.recents.set(recents);
    labels().addLabel(work, { a, x, c }, nullptr);
    model.fileTags.set({ { b, { "IDEA", "work" } }, { x, { "idea" } } });

    AppModelLibrarySource source(model);
    std::unordered_map<Uuid, std::int64_t> recount;
    for (const auto& document : LibraryQueries(source).documents(LibraryScope::home())) {
        for (const auto& id : labels().labelIDs(document))
            ++recount[id];
    }
    EXPECT_EQ(labels().labelCounts(), recount);
    // Work is assigned to a, x and c and tagged on b, which makes 4. Idea comes from tags alone,
    // on b and x, which makes 2.
    EXPECT_EQ(recount.at(work), 4);
    EXPECT_EQ(recount.at(idea), 2);
}

TEST_F(LabelOperationsTest, AWatchedFolderFileRegisteredToBeLabelledIsCountedAndFiltered)
{
    auto work = label("Work");
    files.write("Watched/x.md", "# X\n");
    files.write("Watched/y.md", "# Y\n");
    auto research = project("Research", {});
    store->addWatchedFolder(files.path() / "Watched", research, std::nullopt);
    model.reloadProjects();
    model.paths.set(store->paths());
    auto folder = store->children(std::nullopt, research).back().pointerID;
    ASSERT_TRUE(folder);
    // The listing makes both files known as members of the folder before either has a pointer.
    model.listings.set({ { *folder, { "x.md", "y.md" } } });

    // The Labels submenu registers a file of a watched folder only when a label is chosen; the
    // model learns of the new pointer from the label operation.
    const struct Case {
        const char* file;
        std::function<Uuid(const Uuid&)> label;
    } cases[] = {
        { "x.md", [&](const Uuid& pointer) { labels().addLabel(work, { pointer }, nullptr); return work; } },
        { "y.md", [&](const Uuid& pointer) { return *labels().createLabel("Urgent", TintChoice::red, { pointer }, nullptr); } },
    };
    // One case adds an existing label and the other creates one, since both operations must bring
    // a new pointer into the model. Each returns the id of the label to look for.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.file);
        LibraryDocument file;
        file.target = LibraryDocument::Target::folderFile(*folder, each.file);
        file.path = (files.path() / "Watched" / each.file).string();
        // Registers the file in the store only. The test does not refresh the model's paths, so
        // the checks below succeed only if the label operation did.
        auto label = each.label(store->pointerID(*file.path));
        // The document is still described by folder and path, so its labels are found only if that
        // path now leads to the new pointer.
        EXPECT_EQ(labels().labelIDs(file), std::set<Uuid> { label });
        EXPECT_EQ(labels().labelCounts().at(label), 1);
        EXPECT_EQ(labels().documents({ file }, { label }), std::vector<LibraryDocument> { file });
    }
}
