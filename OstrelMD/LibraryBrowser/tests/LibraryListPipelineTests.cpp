/*
 * Checks LibraryListPipeline, which turns the documents of a scope into the rows to show by
 * filtering, searching and sorting them. Some tests hand documents straight to sorted or searched
 * and compare the result with a simple reference; others call shown over a small labelled library,
 * where the steps run together. The scope, query and sort order are plain fields that the tests
 * set directly, and the next call works with the new values. Label filters are kept by scope, so
 * changing the scope also changes which of them apply.
 */
#include "DocumentNames.h"
#include "FakeLibrarySource.h"
#include "GeneratedLibrary.h"

#include <LibraryBrowser/LibraryListPipeline.h>

#include <PlatformKit/Text.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <Resources/ApplicationResources.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace ostrel {
namespace {

using testing::FakeLibrarySource;
using testing::documentNames;

TEST(LibraryListPipeline, NameOrderOfTwentyThousandDocumentsIsTheCollatorsOrder)
{
    FakeLibrarySource source;
    LibraryListPipeline pipeline(source);
    auto documents = testing::generatedDocuments(20'000);
    auto sorted = documentNames(pipeline.sorted(documents));

    // The reference sorts the bare names with the plain comparison, so the pipeline must give this
    // result however it gets there.
    auto expected = documentNames(documents);
    std::stable_sort(expected.begin(), expected.end(), LocalizedStandardLess());
    EXPECT_EQ(sorted, expected);

    pipeline.sortOrder = { { SortColumn::name, false } };
    auto descending = documentNames(pipeline.sorted(documents));
    // Turning the list round gives the descending order as long as no two different names compare
    // equal. Documents with the same name may change places, which a list of names cannot show.
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(descending, expected);
}

// node's Intl.Collator with numeric ordering is the reference people compare file lists with.
TEST(LibraryListPipeline, NameOrderMatchesIntlCollatorWithNumericOrdering)
{
    if (std::system("node --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "node is not installed";
    FakeLibrarySource source;
    LibraryListPipeline pipeline(source);
    auto documents = testing::generatedDocuments(20'000, 11);

    testing::TemporaryFolder folder;
    auto input = folder.path() / "names.json";
    auto output = folder.path() / "sorted.txt";
    {
        // The stream lives in a block of its own, so the file is closed and complete before node
        // reads it.
        std::ofstream stream(input, std::ios::binary);
        stream << "[";
        for (std::size_t index = 0; index < documents.size(); ++index) {
            stream << (index ? "," : "") << "\"";
            // Only the quote and the backslash are escaped. JSON also forbids raw control
            // characters, so the generated names must hold none.
            for (char character : documents[index].name) {
                if (character == '"' || character == '\\')
                    stream << '\\';
                stream << character;
            }
            stream << "\"";
        }
        stream << "]";
    }
    // The script is put between double quotes for the shell, so it uses single quotes itself and
    // must hold no dollar sign or backtick. With -e there is no script file, so the first path is
    // argv[1].
    std::string script = "const fs=require('fs');const n=JSON.parse(fs.readFileSync(process.argv[1],'utf8'));"
                         "const c=new Intl.Collator('en',{numeric:true});n.sort(c.compare);"
                         "fs.writeFileSync(process.argv[2],n.join('\\n'));";
    std::string command = "node -e \"" + script + "\" '" + input.string() + "' '" + output.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::ifstream stream(output, std::ios::binary);
    std::vector<std::string> expected;
    // The names come back one to a line, so this works only while no name holds a line break.
    for (std::string line; std::getline(stream, line);)
        expected.push_back(line);
    auto sorted = documentNames(pipeline.sorted(documents));
    ASSERT_EQ(sorted.size(), expected.size());
    std::size_t differing = 0;
    for (std::size_t index = 0; index < sorted.size(); ++index) {
        // The count rises at each difference, but only the first five are printed, so a wrong
        // order does not flood the output.
        if (sorted[index] != expected[index] && differing++ < 5)
            ADD_FAILURE() << index << ": " << sorted[index] << " vs " << expected[index];
    }
    EXPECT_EQ(differing, 0u);
}

TEST(LibraryListPipeline, SearchMatchesTheLocalizedContainsTest)
{
    FakeLibrarySource source;
    LibraryListPipeline pipeline(source);
    auto documents = testing::generatedDocuments(20'000, 5);
    for (const char* query : { "readme", "STRASSE", "straße", "resume", "résumé", "e", "é", "10", "project 3", "folder19",
             "日", "🚀", "FILE", " notes ", "\tv9\u00A0", "no such thing" }) {
        SCOPED_TRACE(query);
        pipeline.query = query;
        std::string trimmed = query;
        trimmed.erase(0, trimmed.find_first_not_of(" \t"));
        while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
            trimmed.pop_back();
        if (trimmed.ends_with("\u00A0"))
            trimmed.resize(trimmed.size() - 2);
        std::vector<std::string> expected;
        for (const auto& document : documents) {
            // A match in the name, the place or the location is enough. The expected names keep
            // the order of the input, because searched filters without sorting.
            if (localizedCaseInsensitiveContains(document.name, trimmed) || localizedCaseInsensitiveContains(document.place, trimmed)
                || localizedCaseInsensitiveContains(document.location, trimmed))
                expected.push_back(document.name);
        }
        EXPECT_EQ(documentNames(pipeline.searched(documents)), expected);
    }
}

TEST(LibraryListPipeline, QueryTrimming)
{
    FakeLibrarySource source;
    LibraryListPipeline pipeline(source);
    std::vector<LibraryDocument> documents(2);
    documents[0].name = "notes.md";
    documents[1].name = "line\nbreak.md";
    // A query of blanks counts as no query and keeps both documents. Trimming covers wider spaces
    // too, such as the em space U+2003.
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    } cases[] = {
        { "   ", { "notes.md", "line\nbreak.md" } },
        { " notes ", { "notes.md" } },
        { "\u2003notes\t", { "notes.md" } },
        // Line breaks are not trimmed, so a query ending in one finds only a name holding it.
        { "line\n", { "line\nbreak.md" } },
        { "notes\n", {} },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.query);
        pipeline.query = testCase.query;
        EXPECT_EQ(documentNames(pipeline.searched(documents)), testCase.expected);
    }
}

// Six documents in two projects. Alpha has plain.md and one.md; Beta has two.md, three.md and the
// watched files four.md and five.md. Urgent is on one.md and two.md, Blue on two.md and four.md,
// and three.md has the tag draft.
struct LabelledLibrary {
    // Comes first because the projects below are added through it.
    FakeLibrarySource source;
    Uuid p = source.addProject("Alpha");
    Uuid q = source.addProject("Beta");
    Uuid plain = Uuid::random(), urgent = Uuid::random(), both = Uuid::random(), tagged = Uuid::random();
    Uuid folderPointer = Uuid::random(), registered = Uuid::random();
    LabelSummary a, b;
    LabelledLibrary()
    {
        // Urgent is added before Blue, and the filter text later names them in this order.
        a = source.addLabel("Urgent");
        b = source.addLabel("Blue");
        source.addFile(p, std::nullopt, plain, "/home/u/n/plain.md");
        source.addFile(p, std::nullopt, urgent, "/home/u/n/one.md");
        source.addFile(q, std::nullopt, both, "/home/u/n/two.md");
        source.addFile(q, std::nullopt, tagged, "/home/u/n/three.md");
        source.labelsByPointer[urgent] = { a.id };
        source.labelsByPointer[both] = { a.id, b.id };
        source.tags[tagged] = { "draft" };
        // A watched folder whose file four.md is also registered as a pointer carrying Blue.
        source.pathMap[folderPointer] = "/home/u/w";
        source.listingMap[folderPointer] = { "four.md", "five.md" };
        source.addNode(q, std::nullopt, TreeNode::Kind::watchedFolder, "W", folderPointer);
        // The pointer gets a path and a label but no node in the tree. It adds no seventh
        // document, and its label reaches four.md through the path they share.
        source.pathMap[registered] = "/home/u/w/four.md";
        source.labelsByPointer[registered] = { b.id };
    }
};

TEST(LibraryListPipeline, SearchFindsLabelsAndTags)
{
    LabelledLibrary library;
    LibraryListPipeline pipeline(library.source);
    // No name holds "urg", "dra" or "blu", so these rows are found by label or tag alone. "blu"
    // finds four.md through the label of its registered pointer, and "BETA" finds the files of
    // that project by its name, whatever the case.
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    } cases[] = {
        { "urg", { "one.md", "two.md" } },
        { "dra", { "three.md" } },
        { "blu", { "four.md", "two.md" } },
        { "BETA", { "five.md", "four.md", "three.md", "two.md" } },
        { "five", { "five.md" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.query);
        pipeline.query = testCase.query;
        EXPECT_EQ(documentNames(pipeline.shown()), testCase.expected);
    }
}

TEST(LibraryListPipeline, FiltersCombineWithSearchAndSort)
{
    LabelledLibrary library;
    LibraryListPipeline pipeline(library.source);
    // Chosen labels must all be present: only two.md has both, while Urgent alone also lets one.md
    // through.
    pipeline.setLabelFilter({ library.a.id, library.b.id });
    EXPECT_EQ(documentNames(pipeline.shown()), (std::vector<std::string> { "two.md" }));
    pipeline.setLabelFilter({ library.a.id });
    EXPECT_EQ(documentNames(pipeline.shown()), (std::vector<std::string> { "one.md", "two.md" }));
    pipeline.query = "tw";
    EXPECT_EQ(documentNames(pipeline.shown()), (std::vector<std::string> { "two.md" }));
    pipeline.query.clear();
    EXPECT_EQ(pipeline.filterText(), "Filtered by Urgent");
    pipeline.setLabelFilter({ library.b.id, library.a.id });
    // The catalogue's order, not the order of choosing.
    EXPECT_EQ(pipeline.filterText(), "Filtered by Urgent, Blue");

    // Filters are kept per scope.
    pipeline.scope = LibraryScope::forProject(library.p);
    EXPECT_FALSE(pipeline.filterText());
    EXPECT_EQ(documentNames(pipeline.shown()), (std::vector<std::string> { "one.md", "plain.md" }));
    // An empty choice is still stored, so the scope has an entry in labelFilters although it
    // filters nothing.
    pipeline.setLabelFilter({});
    EXPECT_TRUE(pipeline.labelFilters.contains(pipeline.scope));
    // Home still has the two labels set earlier, so there is a filter to clear, and the six
    // documents come back.
    pipeline.scope = LibraryScope::home();
    pipeline.clearFilters();
    EXPECT_FALSE(pipeline.filterText());
    EXPECT_EQ(pipeline.shown().size(), 6u);
}

TEST(LibraryListPipeline, ProjectFilterInALabelScope)
{
    LabelledLibrary library;
    LibraryListPipeline pipeline(library.source);
    // A label scope gathers from the whole library, so Urgent brings one file from each project.
    pipeline.scope = LibraryScope::label(library.a.id);
    EXPECT_EQ(documentNames(pipeline.shown()), (std::vector<std::string> { "one.md", "two.md" }));
    // Blue on its own would leave two.md, and Alpha leaves one.md. The two filters disagree, so
    // the result shows which one is used.
    pipeline.setLabelFilter({ library.b.id });
    pipeline.setProjectFilter(library.a.id, library.p);
    // The label filter of the scope is ignored while a project is chosen.
    EXPECT_EQ(documentNames(pipeline.shown()), (std::vector<std::string> { "one.md" }));
    EXPECT_EQ(pipeline.filterText(), "In \u201C" "Alpha\u201D");

    Uuid gone = Uuid::random();
    // A project that does not exist matches nothing, and the text falls back to the word Project
    // in place of a name.
    pipeline.setProjectFilter(library.a.id, gone);
    EXPECT_TRUE(pipeline.shown().empty());
    EXPECT_EQ(pipeline.filterText(), "In \u201C" "Project\u201D");
    pipeline.clearFilters();
    EXPECT_FALSE(pipeline.projectFilter(library.a.id));
    // Both filters must be gone for this: with Blue still set, only two.md would be left.
    EXPECT_EQ(pipeline.shown().size(), 2u);
}

TEST(LibraryListPipeline, SortKeysAndDates)
{
    FakeLibrarySource source;
    LibraryListPipeline pipeline(source);
    std::vector<LibraryDocument> documents(4);
    const char* givenNames[] = { "b10", "B2", "a", "c" };
    for (std::size_t index = 0; index < documents.size(); ++index) {
        documents[index].name = givenNames[index];
        // The places alternate: b10 and a are in y, B2 and c are in x.
        documents[index].place = index % 2 ? "x" : "y";
    }
    documents[0].openedAt = libraryDateFromSeconds(100);
    documents[2].openedAt = libraryDateFromSeconds(300);

    EXPECT_EQ(pipeline.sortKey(), SortKey::name);
    // Digits are compared as numbers and case is ignored, so B2 stands before b10.
    EXPECT_EQ(documentNames(pipeline.sorted(documents)), (std::vector<std::string> { "a", "B2", "b10", "c" }));
    pipeline.setSortKey(SortKey::opened);
    EXPECT_EQ(pipeline.sortKey(), SortKey::opened);
    // Newest first; never-opened documents last, in the scope's order.
    EXPECT_EQ(documentNames(pipeline.sorted(documents)), (std::vector<std::string> { "a", "b10", "B2", "c" }));
    // Ascending turns the dates round and puts the documents without one in front, B2 and c, still
    // in the order given. Then come b10 at 100 and a at 300.
    pipeline.sortOrder = { { SortColumn::opened, true } };
    EXPECT_EQ(documentNames(pipeline.sorted(documents)), (std::vector<std::string> { "B2", "c", "b10", "a" }));
    // x comes before y, and within one place the given order stays, so b10 is ahead of a although
    // its name sorts later.
    pipeline.setSortKey(SortKey::place);
    EXPECT_EQ(documentNames(pipeline.sorted(documents)), (std::vector<std::string> { "B2", "c", "b10", "a" }));
    // The second column decides only within a place: in x, descending names put c before B2, and
    // in y they put b10 before a.
    pipeline.sortOrder = { { SortColumn::place, true }, { SortColumn::name, false } };
    EXPECT_EQ(documentNames(pipeline.sorted(documents)), (std::vector<std::string> { "c", "B2", "b10", "a" }));
    // The folder column has no sort key of its own, so the key is reported as name.
    pipeline.sortOrder = { { SortColumn::folder, true } };
    EXPECT_EQ(pipeline.sortKey(), SortKey::name);
    // Without any column the documents keep the order they were given in, though the key still
    // reads as name.
    pipeline.sortOrder.clear();
    EXPECT_EQ(pipeline.sortKey(), SortKey::name);
    EXPECT_EQ(documentNames(pipeline.sorted(documents)), (std::vector<std::string> { "b10", "B2", "a", "c" }));
}

TEST(LibraryListPipeline, PlaceTitleByScope)
{
    FakeLibrarySource source;
    LibraryListPipeline pipeline(source);
    // Home, a disk folder and a label can show documents from several projects, so the column
    // names the project. Inside a project, a group or a watched folder it names the place instead.
    struct Case {
        LibraryScope scope;
        const char* title;
    } cases[] = {
        { LibraryScope::home(), "Project" },
        { LibraryScope::folder("/x"), "Project" },
        { LibraryScope::label(Uuid::random()), "Project" },
        { LibraryScope::forProject(Uuid::random()), "Place" },
        { LibraryScope::group(Uuid::random(), Uuid::random()), "Place" },
        { LibraryScope::watchedFolder(Uuid::random(), Uuid::random()), "Place" },
    };
    for (const auto& testCase : cases) {
        pipeline.scope = testCase.scope;
        EXPECT_EQ(pipeline.placeTitle(), testCase.title);
    }
}

// The help's Library page names each entry of the sort menu, in every scope.
TEST(LibraryListPipeline, TheHelpNamesEverySortTheMenuOffers)
{
    // The lookup searches the resources registered with the process, so this has to come first.
    registerApplicationResources();
    GBytes* bytes = g_resources_lookup_data("/org/ostrelmd/OstrelMD/Pages/library.md", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    ASSERT_NE(bytes, nullptr);
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // The bytes carry no closing zero, so the length is passed along. The text is copied, which
    // lets the bytes be released right after.
    std::optional<std::string> page(std::in_place, data, size);
    g_bytes_unref(bytes);
    FakeLibrarySource source;
    LibraryListPipeline pipeline(source);
    // One scope of each kind, because the place column is titled Project on Home and Place inside
    // a project.
    for (const auto& scope : { LibraryScope::home(), LibraryScope::forProject(Uuid::random()) }) {
        pipeline.scope = scope;
        auto choices = pipeline.sortChoices();
        ASSERT_EQ(choices.size(), 3u);
        for (const auto& choice : choices) {
            SCOPED_TRACE(choice.title);
            // The title must stand in the page in bold and letter for letter, so renaming a sort
            // means changing the help as well.
            EXPECT_NE(page->find("**" + choice.title + "**"), std::string::npos);
        }
    }
}

TEST(LibraryListPipeline, SortingByFolderPutsGitHubLocationsAmongPaths)
{
    FakeLibrarySource source;
    LibraryListPipeline pipeline(source);
    std::vector<LibraryDocument> documents(3);
    documents[0].name = "local";
    documents[0].path = "/home/u/zeta/a.md";
    documents[1].name = "remote";
    // A remote document has no path here, so its location takes the place of the folder.
    documents[1].remote = true;
    documents[1].location = "octo/docs";
    documents[2].name = "root";
    documents[2].path = "/home/u/a.md";
    // The folders compared are /home/u/zeta for local, octo/docs for remote and /home/u for root.
    // The shorter path comes before the one below it, and a leading slash sorts ahead of a letter,
    // so the remote one is last.
    pipeline.sortOrder = { { SortColumn::folder, true } };
    EXPECT_EQ(documentNames(pipeline.sorted(documents)), (std::vector<std::string> { "root", "local", "remote" }));
}

}
}
