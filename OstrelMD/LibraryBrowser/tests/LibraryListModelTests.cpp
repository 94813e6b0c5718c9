/*
 * Checks LibraryListModel without widgets, over a FakeLibrarySource whose contents the tests
 * change by hand. The model reads the documents of its scope from the source, passes them through
 * its pipeline, and answers with rows, a count, a content state, lookups by target and the picked
 * set. Changes to the source are followed by a refresh, while a new query, sort or style is
 * checked straight away. The usual order is to fill the source, set the scope, make one change and
 * then ask.
 */
#include "DocumentNames.h"
#include "FakeLibrarySource.h"

#include <LibraryBrowser/LibraryListModel.h>

#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace ostrel {
namespace {

using testing::FakeLibrarySource;
using testing::documentNames;

struct ListFixture {
    testing::TemporaryFolder folder;
    VirtualClock clock;
    Settings settings { clock, folder / "settings.ini" };
    FakeLibrarySource source;
    // Made through source, so it must stand below it.
    Uuid project = source.addProject("Work");
    LibraryListModel model { source, settings };

    // Hands back the new pointer, from which a test builds the target of the document. The model
    // is not told, so a file added after setScope needs a refresh before it is listed.
    Uuid addFile(const std::string& name, const std::optional<Uuid>& parent = std::nullopt)
    {
        Uuid pointer = Uuid::random();
        source.addFile(project, parent, pointer, "/home/u/Docs/" + name);
        return pointer;
    }
};

TEST(LibraryListModel, CountTextCountsFilteredDocumentsNotSearchedOnes)
{
    struct Case {
        std::size_t count;
        const char* text;
    };
    // Only 1 takes the singular; zero is written like the larger counts.
    for (const auto& [count, text] : { Case { 0, "0 documents" }, Case { 1, "1 document" }, Case { 2, "2 documents" }, Case { 12, "12 documents" } }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(documentCountText(count), text);
    }

    ListFixture list;
    list.addFile("alpha.md");
    list.addFile("beta.md");
    list.model.setScope(LibraryScope::forProject(list.project));
    // Neither name holds this query. The count is taken after the filters but before the search,
    // so it stays at 2 while no row is shown. The content is then noResults, which keeps a failed
    // search apart from a scope without documents.
    list.model.setQuery("zzz");
    EXPECT_EQ(list.model.countText(), "2 documents");
    EXPECT_TRUE(list.model.shown().empty());
    EXPECT_EQ(list.model.content(), LibraryListContent::noResults);
}

TEST(LibraryListModel, ContentFollowsScopeFiltersSearchAndStyle)
{
    ListFixture list;
    // The same empty library has two empty states: homeEmpty on Home and noDocuments inside a
    // project.
    list.model.setScope(LibraryScope::home());
    EXPECT_EQ(list.model.content(), LibraryListContent::homeEmpty);
    list.model.setScope(LibraryScope::forProject(list.project));
    EXPECT_EQ(list.model.content(), LibraryListContent::noDocuments);

    Uuid pointer = list.addFile("notes.md");
    list.model.refresh();
    EXPECT_EQ(list.model.content(), LibraryListContent::cards);

    // A label filter nothing satisfies empties the list as an empty scope does, on Home too.
    Uuid label = list.source.addLabel("Urgent").id;
    list.model.pipeline().setLabelFilter({ label });
    list.model.refresh();
    EXPECT_EQ(list.model.content(), LibraryListContent::noDocuments);
    EXPECT_EQ(list.model.countText(), "0 documents");
    list.model.setScope(LibraryScope::home());
    // Filters belong to a scope, so the one set for the project does not come along to Home and
    // has to be set again.
    list.model.pipeline().setLabelFilter({ label });
    list.model.refresh();
    EXPECT_EQ(list.model.content(), LibraryListContent::homeEmpty);
    // Now the file carries the label the filter asks for, so it is listed again without the filter
    // being touched.
    list.source.labelsByPointer[pointer] = { label };
    list.model.refresh();
    EXPECT_EQ(list.model.content(), LibraryListContent::cards);

    struct Case {
        const char* stored;
        LibraryListContent content;
    };
    // The style is read from the settings at each question, so no refresh is needed. Both previews
    // and list are shown by the table. An unknown value such as mosaic falls back to cards, yet
    // styleRaw still returns it as stored.
    for (const auto& [stored, content] : { Case { "previews", LibraryListContent::table }, Case { "list", LibraryListContent::table },
             Case { "cards", LibraryListContent::cards }, Case { "mosaic", LibraryListContent::cards } }) {
        SCOPED_TRACE(stored);
        list.settings.setString("library.viewStyle", stored);
        EXPECT_EQ(list.model.content(), content);
        EXPECT_EQ(list.model.styleRaw(), stored);
    }
}

TEST(LibraryListModel, StyleIsOneSettingThatEveryListFollows)
{
    ListFixture list;
    // A second model that shares nothing with the first but the source and the settings, so a
    // style it picks up must have come through the settings.
    LibraryListModel other(list.source, list.settings);
    int told = 0;
    // Kept in a variable because the observation lasts only as long as its subscription.
    auto subscription = other.changed.observe([&](int) { ++told; });
    EXPECT_EQ(other.style(), LibraryViewStyle::cards);
    list.model.setStyle(LibraryViewStyle::previews);
    EXPECT_EQ(other.style(), LibraryViewStyle::previews);
    EXPECT_EQ(list.settings.stringValue("library.viewStyle", ""), "previews");
    // One change of style is to reach the other model as one notice.
    EXPECT_EQ(told, 1);
}

TEST(LibraryListModel, SearchNarrowsAndSortKeyReorders)
{
    ListFixture list;
    list.addFile("Zebra notes.md");
    Uuid alpha = list.addFile("alpha.md");
    list.addFile("Beta notes.md");
    list.model.setScope(LibraryScope::forProject(list.project));
    // Case is ignored: plain byte order would put both capitals ahead of alpha.md.
    EXPECT_EQ(documentNames(list.model.shown()), (std::vector<std::string> { "alpha.md", "Beta notes.md", "Zebra notes.md" }));

    // Spaces at the ends and case do not count, so this finds the same two names as "notes" would.
    list.model.setQuery("  NOTES ");
    EXPECT_EQ(documentNames(list.model.shown()), (std::vector<std::string> { "Beta notes.md", "Zebra notes.md" }));
    list.model.setQuery("");

    list.source.addRecent(alpha, "alpha.md", "/home/u/Docs/alpha.md", libraryNow());
    list.model.refresh();
    list.model.setSortKey(SortKey::opened);
    EXPECT_EQ(list.model.shown().front().name, "alpha.md");
    // The false asks for descending order. Choosing a column this way also moves the sort key back
    // from opened to name.
    list.model.setSortOrder({ { SortColumn::name, false } });
    EXPECT_EQ(documentNames(list.model.shown()), (std::vector<std::string> { "Zebra notes.md", "Beta notes.md", "alpha.md" }));
    EXPECT_EQ(list.model.pipeline().sortKey(), SortKey::name);
}

TEST(LibraryListModel, TypingAndSortingDoNotWalkTheLibraryAgain)
{
    ListFixture list;
    list.addFile("alpha.md");
    list.model.setScope(LibraryScope::forProject(list.project));
    // Taken after setScope, which has already walked the library. Typing and sorting work on the
    // documents gathered then, so the number must not move until a refresh.
    int walked = list.source.childrenCalls;
    list.model.setQuery("al");
    list.model.setSortKey(SortKey::opened);
    EXPECT_EQ(list.source.childrenCalls, walked);
    EXPECT_EQ(list.model.shown().size(), 1u);

    // A library change is read on the next refresh.
    list.addFile("alps.md");
    list.model.refresh();
    EXPECT_GT(list.source.childrenCalls, walked);
    // The query is kept over the refresh, and "al" matches both alpha.md and alps.md.
    EXPECT_EQ(list.model.shown().size(), 2u);
}

TEST(LibraryListModel, DocumentsByTargetIncludeThoseTheSearchHidesAndSkipGoneOnes)
{
    ListFixture list;
    Uuid alpha = list.addFile("alpha.md");
    Uuid beta = list.addFile("beta.md");
    list.model.setScope(LibraryScope::forProject(list.project));
    list.model.setQuery("beta");
    // alpha.md is hidden by the search but still belongs to the scope, so it is found. The random
    // pointer stands for a document that has gone; it is left out and leaves no gap in the result.
    auto found = list.model.documents({ LibraryDocument::Target::pointer(alpha), LibraryDocument::Target::pointer(Uuid::random()),
        LibraryDocument::Target::pointer(beta) });
    EXPECT_EQ(documentNames(found), (std::vector<std::string> { "alpha.md", "beta.md" }));
}

TEST(LibraryListModel, DocumentsByTargetFollowEveryRefresh)
{
    ListFixture list;
    Uuid alpha = list.addFile("alpha.md");
    Uuid beta = list.addFile("beta.md");
    list.model.setScope(LibraryScope::forProject(list.project));
    // The lookup gives null for a document that is not listed. The name is copied out at once, so
    // nothing that points into the model is held over a refresh.
    auto nameOf = [&](const Uuid& pointer) {
        const auto* found = list.model.document(LibraryDocument::Target::pointer(pointer));
        return found ? found->name : std::string("none");
    };

    // The same documents in the same rows: what a refresh reads anew is what is found.
    auto& files = list.source.tree[{ std::nullopt, list.project }];
    list.source.pathMap[alpha] = "/home/u/Docs/renamed.md";
    // The entries stand in the order they were added, so index 0 is alpha. The fake keeps path and
    // name apart, and a rename has to change both.
    files[0].fileName = "renamed.md";
    list.model.refresh();
    EXPECT_EQ(nameOf(alpha), "renamed.md");
    EXPECT_EQ(nameOf(beta), "beta.md");

    // A document comes and the rows move; the search and the sort change no row.
    Uuid first = list.addFile("aardvark.md");
    // By name aardvark.md takes the first row and moves the others down. A lookup that went by row
    // numbers from before this refresh would now give the wrong document.
    list.model.refresh();
    // Hides two of the three documents, which must still be found by target.
    list.model.setQuery("beta");
    list.model.setSortKey(SortKey::name);
    EXPECT_EQ(nameOf(first), "aardvark.md");
    EXPECT_EQ(nameOf(alpha), "renamed.md");
    EXPECT_EQ(nameOf(beta), "beta.md");

    // A document goes.
    files.erase(files.begin() + 1);
    // The entry taken out above is beta's. Its path goes as well, so neither the tree nor the path
    // map names it any longer.
    list.source.pathMap.erase(beta);
    list.model.refresh();
    EXPECT_EQ(nameOf(beta), "none");
    EXPECT_EQ(nameOf(first), "aardvark.md");
}

TEST(LibraryListModel, MenuActsOnTheClickedRowOrTheSelectionHoldingIt)
{
    ListFixture list;
    Uuid deep = list.addFile("deep.md");
    Uuid other = list.addFile("other.md");
    Uuid third = list.addFile("third.md");
    list.model.setScope(LibraryScope::forProject(list.project));
    auto target = [](const Uuid& pointer) { return LibraryDocument::Target::pointer(pointer); };
    using Picked = std::set<LibraryDocument::Target>;

    struct Case {
        const char* what;
        Picked picked;
        LibraryDocument::Target clicked;
        std::vector<std::string> acted;
        Picked pickedAfter;
    };
    const Case cases[] = {
        { "nothing picked: the clicked row, now picked", {}, target(other), { "other.md" }, { target(other) } },
        { "another row picked: the clicked row only", { target(deep) }, target(other), { "other.md" }, { target(other) } },
        { "the clicked row picked alone", { target(other) }, target(other), { "other.md" }, { target(other) } },
        { "the clicked row among the picked: all of them", { target(deep), target(third) }, target(third),
            { "deep.md", "third.md" }, { target(deep), target(third) } },
        { "a row no longer listed: nothing, the selection kept", { target(deep) }, target(Uuid::random()), {}, { target(deep) } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // Set anew for each case, because menuDocuments can change the picked set itself: with
        // deep picked and other clicked, only other is picked afterwards.
        list.model.setPicked(testCase.picked);
        auto acted = documentNames(list.model.menuDocuments(testCase.clicked));
        // The order of the documents is not under test. Sorting here means that the expected names
        // in the cases must be written in sorted order too.
        std::sort(acted.begin(), acted.end());
        EXPECT_EQ(acted, testCase.acted);
        EXPECT_EQ(list.model.picked(), testCase.pickedAfter);
    }
}

TEST(LibraryListModel, RevealPicksThePointerOrTheWatchedFileAtItsPath)
{
    ListFixture list;
    list.addFile("alpha.md");
    Uuid beta = list.addFile("beta.md");
    // A watched folder listing a file that is also registered as a pointer of its own.
    Uuid folderPointer = Uuid::random();
    // The folder's path and the listed name join to /home/u/Watched/inside.md. This is the path
    // given to the registered pointer below, and it is all that links the two.
    list.source.pathMap[folderPointer] = "/home/u/Watched";
    list.source.listingMap[folderPointer] = { "inside.md" };
    list.source.addNode(list.project, std::nullopt, TreeNode::Kind::watchedFolder, std::string("Watched"), folderPointer);
    Uuid registered = Uuid::random();
    list.source.pathMap[registered] = "/home/u/Watched/inside.md";
    list.model.setScope(LibraryScope::forProject(list.project));
    list.model.setPicked({ LibraryDocument::Target::pointer(beta) });

    // A pointer that leads to no row gives nothing and leaves the picked set as it was.
    EXPECT_FALSE(list.model.reveal(Uuid::random()));
    EXPECT_EQ(list.model.picked().size(), 1u);

    // This pointer has no row of its own in the project. It is matched by its path, and the answer
    // is the target of the row that shows the file, not the pointer asked for.
    auto target = list.model.reveal(registered);
    ASSERT_TRUE(target);
    EXPECT_EQ(*target, LibraryDocument::Target::folderFile(folderPointer, "inside.md"));
    EXPECT_EQ(list.model.picked(), (std::set<LibraryDocument::Target> { *target }));
    // By name alpha.md is 0, beta.md is 1 and inside.md is 2.
    EXPECT_EQ(list.model.shownIndex(*target), 2u);

    // A pointer with its own row is answered with itself, and it replaces what was picked.
    EXPECT_EQ(list.model.reveal(beta), LibraryDocument::Target::pointer(beta));
    EXPECT_EQ(list.model.picked(), (std::set<LibraryDocument::Target> { LibraryDocument::Target::pointer(beta) }));
}

TEST(LibraryListModel, FilterBarTextAndClearingFollowTheScope)
{
    ListFixture list;
    Uuid pointer = list.addFile("alpha.md");
    Uuid urgent = list.source.addLabel("Urgent").id;
    list.source.labelsByPointer[pointer] = { urgent };
    list.model.setScope(LibraryScope::forProject(list.project));
    list.model.pipeline().setLabelFilter({ urgent });
    list.model.refresh();
    EXPECT_EQ(list.model.pipeline().filterText(), "Filtered by Urgent");
    // Home has no filter of its own, so the text goes away though the project's filter is still
    // kept.
    list.model.setScope(LibraryScope::home());
    EXPECT_EQ(list.model.pipeline().filterText(), std::nullopt);
    // Back in the project that filter applies again, which gives clearFilters something to clear.
    list.model.setScope(LibraryScope::forProject(list.project));
    list.model.pipeline().clearFilters();
    list.model.refresh();
    EXPECT_EQ(list.model.pipeline().filterText(), std::nullopt);
    EXPECT_EQ(list.model.title(), "Work");
}

}
}
