/*
 * Checks the parts of the store around the tree: recently opened files, reading positions, read
 * states, remote files and labels. The recents tests give explicit opening times, so the order
 * does not hang on the clock, and some look at the tables by SQL to tell a deleted row from one
 * merely left out of a list. The label tests cover naming rules, the order kept by moves, and a
 * delete that can be undone from its snapshot.
 */
#include "LibraryTestSupport.h"

#include <ProjectKit/ProjectStoreError.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

class RecentsTest : public LibraryTest { };
class LabelsTest : public LibraryTest { };

LibraryDate at(double seconds)
{
    return libraryDateFromSeconds(seconds);
}

TEST_F(RecentsTest, KeepsTheTwentyNewest)
{
    std::vector<Uuid> pointers;
    // One file more than the list holds: f0, opened at 1000, is the oldest and must drop out when
    // f20 arrives.
    for (int i = 0; i < 21; ++i) {
        auto name = "f" + std::to_string(i) + ".md";
        files.write(name, "x");
        pointers.push_back(store->pointerID(files / name));
        store->noteOpened(pointers.back(), at(1000 + i));
    }
    auto recents = store->recents();
    ASSERT_EQ(recents.size(), 20u);
    EXPECT_EQ(recents.front().pointerID, pointers.back());
    // Counts rows in the table, since recents() could also come back with 20 entries by cutting a
    // longer list.
    EXPECT_EQ(count("SELECT count(*) FROM local.LocalRecentRecord WHERE pointerId = '" + pointers[0].toString() + "'"), 0);

    // Opening a file that is already listed moves its entry to the front and adds no second one,
    // so the size stays at 20.
    store->noteOpened(pointers[5], at(5000));
    recents = store->recents();
    EXPECT_EQ(recents.size(), 20u);
    EXPECT_EQ(recents.front().pointerID, pointers[5]);
    EXPECT_EQ(recents.front().displayName, "f5.md");
    EXPECT_EQ(recents.front().path, real("f5.md"));
    store->removeRecent(pointers[5]);
    // The list goes down to 19 and does not refill with f0, whose row has been deleted.
    EXPECT_EQ(store->recents().size(), 19u);
}

TEST_F(RecentsTest, StatesPathsAndGoneDocuments)
{
    files.write("docs/a.md", "a");
    files.write("b.md", "b");
    files.write("c.md", "c");
    store->addRoot(folder("docs"));
    auto inFolder = store->pointerID(files / "docs/a.md");
    auto missing = store->pointerID(files / "b.md");
    auto gone = store->pointerID(files / "c.md");
    RepoFile remote;
    remote.owner = "o";
    remote.repo = "r";
    remote.ref = "main";
    remote.path = "docs/x.md";
    auto github = store->registerRemoteFile(remote);
    store->noteOpened(inFolder, at(1));
    store->noteOpened(missing, at(2));
    store->noteOpened(gone, at(3));
    store->noteOpened(github, at(4));
    // Sets the states directly, while both files are still on disk, so what recents() reports
    // below comes from the recorded state and not from a look at the files.
    store->setRemoteStates({ { inFolder, PointerState::inTrash }, { missing, PointerState::accessNeeded } });
    // Removes the document behind a recent entry. recents() then leaves that entry out, and 3 of
    // the 4 remain, newest first.
    store->database().execute("DELETE FROM main.PointerRecord WHERE relativePath = '' AND id = '" + gone.toString() + "'");

    auto recents = store->recents();
    ASSERT_EQ(recents.size(), 3u);
    EXPECT_EQ(recents[0].path, "o/r/docs/x.md");
    EXPECT_EQ(recents[0].displayName, "x.md");
    EXPECT_EQ(recents[0].remote, std::optional(remote));
    // accessNeeded is shown as missing, whereas a document marked inTrash, the last one, still
    // counts as available.
    EXPECT_EQ(recents[1].state, RecentFile::State::missing);
    EXPECT_EQ(recents[2].state, RecentFile::State::available);
    EXPECT_EQ(recents[2].path, real("docs") + "/a.md");
}

TEST_F(RecentsTest, ReadingPositions)
{
    // No document with this id exists; a reading position can be kept all the same.
    auto pointer = Uuid::random();
    EXPECT_FALSE(store->readingPosition(pointer));
    store->setReadingPosition({ 10, 0.5 }, pointer);
    EXPECT_EQ(store->readingPosition(pointer), (ReadingPosition { 10, 0.5 }));
    store->setReadingPosition({ 11, 0.5 }, pointer);
    EXPECT_EQ(store->readingPosition(pointer), (ReadingPosition { 11, 0.5 }));
    // The second call updated the row of the first. tocOpen is 1 although setReadingPosition is
    // never given a value for it.
    EXPECT_EQ(count("SELECT count(*) FROM main.ReadingStateRecord WHERE tocOpen = 1"), 1);
}

TEST_F(RecentsTest, MarkReadStatesAndPaths)
{
    files.write("docs/a.md", "a");
    store->addRoot(folder("docs"));
    auto pointer = store->pointerID(files / "docs/a.md");
    std::string content = "hello";
    // The file on disk holds "a", but the hash recorded is that of the bytes passed in, "hello".
    store->markRead(pointer, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    EXPECT_EQ(store->states().at(pointer), PointerState::current);
    EXPECT_EQ(store->pointer(pointer)->lastReadHash,
        std::optional<std::string>("2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"));
    EXPECT_EQ(store->paths().at(pointer), real("docs") + "/a.md");
    // A state name that cannot be read drops the entry from states() instead of raising an error.
    store->database().execute("UPDATE local.LocalStateRecord SET state = 'bogus'");
    EXPECT_TRUE(store->states().empty());
    EXPECT_EQ(errorOf([&] { store->markRead(Uuid::random(), ContentDigest {}); }), ProjectStoreErrorCode::unknownPointer);
}

TEST_F(RecentsTest, RemoteFilesAreRegisteredOnce)
{
    RepoFile file;
    file.owner = "o";
    file.repo = "r";
    file.ref = "main";
    file.path = "a.md";
    file.sha = "s1";
    auto pointer = store->registerRemoteFile(file);
    EXPECT_EQ(store->registerRemoteFile(file), pointer);
    // Another path in the same repository and ref gives a new pointer but shares the root, so one
    // root row serves both files.
    file.path = "b.md";
    auto second = store->registerRemoteFile(file);
    EXPECT_EQ(count("SELECT count(*) FROM main.RootRecord WHERE kind = 'github'"), 1);
    EXPECT_EQ(store->remoteFiles().size(), 2u);
    std::string content = "x";
    store->markRemoteRead(second, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), 1), "s2");
    EXPECT_EQ(store->remoteFile(second)->sha, std::optional<std::string>("s2"));
    auto project = store->createProject("P");
    // `file` still carries "s1" while the store now has "s2" for it. The same pointer is found, so
    // the sha is no part of a remote file's identity.
    store->addRemoteFile(file, project, std::nullopt);
    EXPECT_EQ(store->children(std::nullopt, project).front().pointerID, second);
    // paths() leaves remote files out.
    EXPECT_FALSE(store->paths().contains(second));
}

TEST_F(LabelsTest, NamesAreTrimmedAndUniqueIgnoringCase)
{
    auto work = store->createLabel("  Work\n", "red");
    EXPECT_EQ(store->labels().front().name, "Work");
    struct Case {
        std::string name;
        std::optional<ProjectStoreErrorCode> error;
    };
    // Names are compared without regard to case, but letters with marks stay distinct, so "Wörk"
    // does not clash with "Work". Trimming covers Unicode spaces as well: a no-break space and a
    // line separator leave an empty name.
    const Case cases[] = {
        { "work", ProjectStoreErrorCode::labelNameTaken },
        { "WORK", ProjectStoreErrorCode::labelNameTaken },
        { " \n\t\u00a0\u2028", ProjectStoreErrorCode::labelNameEmpty },
        { "W\u00f6rk", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error)
            EXPECT_EQ(errorOf([&] { store->createLabel(c.name, "blue"); }), *c.error);
        else
            EXPECT_NO_THROW(store->createLabel(c.name, "blue"));
    }
    // A label may take its own name in another case; it is not compared with itself.
    store->renameLabel(work, "WORK");
    EXPECT_EQ(store->labels().front().name, "WORK");
    auto other = store->createLabel("Other", "green");
    EXPECT_EQ(errorOf([&] { store->renameLabel(other, "work"); }), ProjectStoreErrorCode::labelNameTaken);
    // Both the id and the name are wrong here, and the unknown id is the error reported.
    EXPECT_EQ(errorOf([&] { store->renameLabel(Uuid::random(), ""); }), ProjectStoreErrorCode::unknownLabel);
    EXPECT_EQ(errorOf([&] { store->renameLabel(other, "  "); }), ProjectStoreErrorCode::labelNameEmpty);
}

TEST_F(LabelsTest, MovingLabels)
{
    auto a = store->createLabel("a", "red");
    auto b = store->createLabel("b", "red");
    auto c = store->createLabel("c", "red");
    auto names = [&] {
        std::string text;
        for (const auto& label : store->labels())
            text += label.name;
        return text;
    };
    store->moveLabel(c, std::nullopt);
    EXPECT_EQ(names(), "cab");
    // New labels go to the end, unlike new tree nodes, which go to the front.
    store->createLabel("d", "red");
    EXPECT_EQ(names(), "cabd");
    store->moveLabel(a, b);
    EXPECT_EQ(names(), "cbad");
    // A label moved after itself goes first, as with tree nodes: "cbad" becomes "acbd".
    store->moveLabel(a, a);
    EXPECT_EQ(names(), "acbd");
    EXPECT_EQ(errorOf([&] { store->moveLabel(Uuid::random(), std::nullopt); }), ProjectStoreErrorCode::unknownLabel);
}


TEST_F(LabelsTest, RepeatedMovesIntoOneGapKeepMoving)
{
    auto left = store->createLabel("left", "red");
    store->createLabel("right", "red");
    auto a = store->createLabel("a", "red");
    auto b = store->createLabel("b", "red");
    // Alternate two labels into the gap after "left" until the keys would meet.
    for (int i = 0; i < 120; ++i) {
        // Even moves take `b` and odd ones `a`, so the label moved is always the one not directly
        // after "left". Each move must therefore change the second place, and one that left the
        // order as it was fails at once.
        store->moveLabel(i % 2 ? a : b, left);
        auto labels = store->labels();
        ASSERT_EQ(labels[1].id, i % 2 ? a : b) << "move " << i;
    }
}

TEST_F(LabelsTest, DeleteRestoreAndAssignments)
{
    auto label = store->createLabel("L", "red");
    store->setLabelIcon(label, std::string("tag"));
    store->setLabelTint(label, "blue");
    std::set<Uuid> pointers { Uuid::random(), Uuid::random(), Uuid::random() };
    EXPECT_EQ(store->assignLabel(label, pointers), pointers);
    auto extra = Uuid::random();
    // Only the pointers that were newly assigned are returned. The first one already had the
    // label, so just `extra` comes back, and a repeat returns nothing.
    EXPECT_EQ(store->assignLabel(label, { *pointers.begin(), extra }), std::set<Uuid> { extra });
    EXPECT_TRUE(store->assignLabel(label, { extra }).empty());
    EXPECT_EQ(store->unassignLabel(label, { extra, Uuid::random() }), std::set<Uuid> { extra });
    // Taking an unknown label off is a no-op with an empty result, whereas assigning one throws.
    EXPECT_TRUE(store->unassignLabel(Uuid::random(), pointers).empty());
    EXPECT_EQ(store->labelsByPointer().size(), 3u);

    // Deleting removes the assignments too, so the snapshot has to carry the pointers along with
    // the name, tint and icon for restoreLabel to bring everything back.
    auto snapshot = store->deleteLabel(label);
    EXPECT_EQ(std::set<Uuid>(snapshot.pointers.begin(), snapshot.pointers.end()), pointers);
    EXPECT_TRUE(store->labels().empty());
    EXPECT_TRUE(store->labelsByPointer().empty());
    store->restoreLabel(snapshot);
    auto labels = store->labels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0], (LabelSummary { label, "L", "blue", std::string("tag") }));
    EXPECT_EQ(store->labelsByPointer().size(), 3u);
    EXPECT_EQ(errorOf([&] { store->assignLabel(Uuid::random(), pointers); }), ProjectStoreErrorCode::unknownLabel);
    EXPECT_EQ(errorOf([&] { store->deleteLabel(Uuid::random()); }), ProjectStoreErrorCode::unknownLabel);
    LabelSummary withoutIcon { label, "L", "blue", std::nullopt };
    EXPECT_NE(labels[0], withoutIcon);
    // Equality and the hash both take the icon into account.
    EXPECT_NE(std::hash<LabelSummary>()(labels[0]), std::hash<LabelSummary>()(withoutIcon));
}

}
