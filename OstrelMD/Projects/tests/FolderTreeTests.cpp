/*
 * Checks how FolderTree sorts document paths into folder rows. Most tests build a tree from
 * made-up documents and compare it with the one-line text from `outline`, so the shape, the counts
 * and the order are checked at once. The home folder is passed in as text, which keeps the results
 * independent of the machine. Fixed cases pin the naming and merging of rows, and the last test
 * checks the general rules on random libraries.
 */
#include <Projects/FolderTree.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

namespace ostrel {
namespace {

LibraryDocument document(const std::string& path, const std::string& name = {})
{
    LibraryDocument document;
    document.target = LibraryDocument::Target::pointer(Uuid::random());
    document.path = path;
    // Without a slash `rfind` gives npos, and npos + 1 wraps to 0, so the whole path becomes the
    // name.
    document.name = name.empty() ? path.substr(path.rfind('/') + 1) : name;
    return document;
}

// A folder row as "name(count)[files]{subfolders}".
std::string outline(const FolderTree::Folder& folder)
{
    // The count covers the whole subtree and the brackets list the folder's own files, so
    // "~/Work(2)[w.md]" has one more document further down.
    std::string text = folder.name + "(" + std::to_string(folder.count) + ")";
    if (!folder.files.empty()) {
        text += "[";
        // The last item is found by its address and not its name, so equal names still get their
        // commas. This needs the loop to go by reference.
        for (const auto& file : folder.files)
            text += file.name + (&file == &folder.files.back() ? "" : ",");
        text += "]";
    }
    if (!folder.folders.empty()) {
        text += "{";
        for (const auto& sub : folder.folders)
            text += outline(sub) + (&sub == &folder.folders.back() ? "" : ";");
        text += "}";
    }
    return text;
}

std::string outline(const FolderTree& tree)
{
    std::string text;
    for (const auto& root : tree.roots)
        text += outline(root) + " ";
    if (!tree.files.empty()) {
        text += "files:";
        for (const auto& file : tree.files)
            text += file.name + (&file == &tree.files.back() ? "" : ",");
    }
    // Each root adds a space after itself; the last one is dropped when no loose files follow.
    if (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

TEST(FolderTreeTest, FolderIDsComeFromTheSha256OfThePath)
{
    // A fixed value pins how ids are derived. Expanded folders are saved by id, so another
    // derivation would no longer match the saved rows.
    EXPECT_EQ(FolderTree::folderID("/Users/me/Notes").toString(), "596EFCF7-6BCD-504E-A672-F53592A09CC1");
    EXPECT_EQ(FolderTree::folderID("/Users/me/Notes"), FolderTree::folderID("/Users/me/Notes"));
    // Letter case counts: the two paths are different folders.
    EXPECT_NE(FolderTree::folderID("/Users/me/notes"), FolderTree::folderID("/Users/me/Notes"));
}

TEST(FolderTreeTest, LongNamesAreShortenedToTheirEnds)
{
    struct Case {
        const char* name;
        const char* shortened;
    };
    // Up to three parts stay whole, and "~" or the empty part before a leading slash counts as
    // one. "/Volumes/Data" has three parts and is kept; "/Volumes/Data/Notes" has four and keeps
    // its two ends.
    const Case cases[] = {
        { "~/Notes", "~/Notes" },
        { "~/Documents/Notes", "~/Documents/Notes" },
        { "~/Documents/Notes/Work", "~/\u2026/Work" },
        { "/Volumes/Data", "/Volumes/Data" },
        { "/Volumes/Data/Notes", "/\u2026/Notes" },
        { "a/b/c/d", "a/\u2026/d" },
        { "Notes", "Notes" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(FolderTree::shortened(test.name), test.shortened);
    }
}

TEST(FolderTreeTest, TreesOfTypicalLibraries)
{
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        std::string outline;
    };
    // Documents directly in home are loose files while nothing else is there, but home becomes the
    // row "~" once another root stands beside it. Folders that hold nothing but one subfolder
    // merge into a single row: Projects, 2024, Q1 and Notes become "Projects/2024/Q1/Notes", which
    // is then shortened to its ends. "/Users/meg" begins with the text of "/Users/me", so home
    // must be matched by whole folder names.
    const Case cases[] = {
        { "nothing", {}, "" },
        { "one document in a folder of home", { "/Users/me/Notes/a.md" }, "~/Notes(1)[a.md]" },
        { "documents only in home", { "/Users/me/b.md", "/Users/me/a.md" }, "files:a.md,b.md" },
        { "two subfolders", { "/Users/me/Notes/A/x.md", "/Users/me/Notes/B/y.md" }, "~/Notes(2){A(1)[x.md];B(1)[y.md]}" },
        { "home and another volume", { "/Users/me/Notes/a.md", "/Volumes/Data/Docs/b.md" },
            "~/Notes(1)[a.md] /\u2026/Docs(1)[b.md]" },
        { "a document in home and one elsewhere", { "/Users/me/a.md", "/Volumes/Data/Docs/b.md" },
            "~(1)[a.md] /\u2026/Docs(1)[b.md]" },
        { "a document at the top of the disk", { "/a.md" }, "files:a.md" },
        { "a merged chain below a folder with documents", { "/Users/me/Work/w.md", "/Users/me/Work/Projects/2024/Q1/Notes/n.md" },
            "~/Work(2)[w.md]{Projects/\u2026/Notes(1)[n.md]}" },
        { "a merged chain from home", { "/Users/me/Projects/2024/Q1/Notes/n.md" }, "~/\u2026/Notes(1)[n.md]" },
        { "a neighbour of home is not abbreviated", { "/Users/meg/X/a.md" }, "/\u2026/X(1)[a.md]" },
        { "a neighbour of home, shallow", { "/Users/meg/a.md" }, "/Users/meg(1)[a.md]" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<LibraryDocument> documents;
        for (const auto& path : test.paths)
            documents.push_back(document(path));
        FolderTree tree(documents, "/Users/me");
        EXPECT_EQ(outline(tree), test.outline);
    }
}

TEST(FolderTreeTest, RowsCarryTheirPathsAndIdentifiers)
{
    FolderTree tree({ document("/Users/me/Notes/a.md") }, "/Users/me");
    ASSERT_EQ(tree.roots.size(), 1u);
    const auto& root = tree.roots.front();
    EXPECT_EQ(root.path, "/Users/me/Notes");
    EXPECT_EQ(root.id.toString(), "596EFCF7-6BCD-504E-A672-F53592A09CC1");
    // Rows show shortened names, so this map is the way back from an id to the full path.
    EXPECT_EQ(tree.paths.at(root.id), "/Users/me/Notes");
    EXPECT_TRUE(tree.files.empty());
    EXPECT_FALSE(tree.filesFolder);

    // Loose files have no row of their own; `filesFolder` names the folder they lie in, and its
    // path is known by id like that of a row.
    FolderTree home({ document("/Users/me/a.md") }, "/Users/me");
    ASSERT_TRUE(home.filesFolder);
    EXPECT_EQ(*home.filesFolder, FolderTree::folderID("/Users/me"));
    EXPECT_EQ(home.paths.at(*home.filesFolder), "/Users/me");

    FolderTree top({ document("/a.md") }, "/Users/me");
    EXPECT_EQ(top.filesFolder, FolderTree::folderID("/"));

    FolderTree chain({ document("/Users/me/Work/w.md"), document("/Users/me/Work/Projects/2024/Q1/Notes/n.md") }, "/Users/me");
    // The row is called "Projects/…/Notes", but its path is the full one of the deepest folder in
    // the chain.
    EXPECT_EQ(chain.roots.at(0).folders.at(0).path, "/Users/me/Work/Projects/2024/Q1/Notes");
}

TEST(FolderTreeTest, DocumentsThatCannotBePlacedAreLeftOut)
{
    // The remote and the pathless document were both made for the folder of a.md, so letting
    // either in would raise the count in "~/Notes(1)".
    auto remote = document("/Users/me/Notes/r.md");
    remote.remote = true;
    auto relative = document("Notes/x.md");
    auto pathless = document("/Users/me/Notes/p.md");
    // The name was taken from the path beforehand, so the path is all this document lacks.
    pathless.path.reset();
    FolderTree tree({ remote, relative, pathless, document("/Users/me/Notes/a.md") }, "/Users/me");
    EXPECT_EQ(outline(tree), "~/Notes(1)[a.md]");
}

TEST(FolderTreeTest, FilesAndFoldersAreInNaturalOrderAndEqualNamesKeepTheirOrder)
{
    auto first = document("/Users/me/N/b/x.md", "same");
    auto second = document("/Users/me/N/a/x.md", "same");
    auto third = document("/Users/me/N/a/y.md", "same");
    FolderTree tree({ document("/Users/me/N/file10.md"), document("/Users/me/N/file2.md"), first, second, third,
                        document("/Users/me/N/B2/c.md") },
        "/Users/me");
    // Numbers compare by value, so file2 comes before file10, and letter case does not put B2
    // ahead of a and b. The count is 2 files here plus 2, 1 and 1 in the subfolders.
    EXPECT_EQ(outline(tree), "~/N(6)[file2.md,file10.md]{a(2)[same,same];b(1)[same];B2(1)[c.md]}");
    const auto& a = tree.roots.at(0).folders.at(0);
    // Both files are called "same", so only their targets can show that they kept the order in
    // which they were passed.
    EXPECT_EQ(a.files.at(0).target, second.target);
    EXPECT_EQ(a.files.at(1).target, third.target);
}

// Any library: counts add up, no document is lost, every row is known by its path and merged
// chains hold no documents.
TEST(FolderTreeTest, RandomLibrariesKeepTheTreeInvariants)
{
    // The fixed seed makes a failing round repeatable with the same standard library; SCOPED_TRACE
    // names the round.
    std::mt19937 random(20261216);
    const std::vector<std::string> names = { "a", "b", "Notes", "x y", "Über", "2024" };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<LibraryDocument> documents;
        std::size_t placeable = 0;
        auto count = std::uniform_int_distribution<int>(0, 30)(random);
        for (int index = 0; index < count; ++index) {
            // About half the paths start at home and the rest at the top of the disk. With a depth
            // of 0 the document lies directly in one of the two.
            std::string path = std::uniform_int_distribution<int>(0, 1)(random) ? "/home/me" : "";
            auto depth = std::uniform_int_distribution<int>(0, 4)(random);
            for (int level = 0; level < depth; ++level)
                path += "/" + names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(random)];
            // The index keeps every path different, even when the random folders are the same.
            auto made = document(path + "/f" + std::to_string(index) + ".md");
            // About one document in ten is remote and must be left out, so it is not counted as
            // placeable.
            if (std::uniform_int_distribution<int>(0, 9)(random) == 0)
                made.remote = true;
            else
                ++placeable;
            documents.push_back(made);
        }
        FolderTree tree(documents, "/home/me");
        std::set<std::string> seenPaths;
        std::size_t total = tree.files.size();
        // A std::function, because the check calls itself for each subfolder.
        std::function<void(const FolderTree::Folder&)> check = [&](const FolderTree::Folder& folder) {
            int sum = static_cast<int>(folder.files.size());
            for (const auto& sub : folder.folders) {
                check(sub);
                sum += sub.count;
                // The added slash makes this a true subfolder: "/a/bc" is not inside "/a/b".
                EXPECT_TRUE(sub.path.starts_with(folder.path + "/"));
            }
            EXPECT_EQ(folder.count, sum);
            EXPECT_EQ(folder.id, FolderTree::folderID(folder.path));
            EXPECT_EQ(tree.paths.at(folder.id), folder.path);
            // The insert fails for a path seen before, so no folder may appear as two rows.
            EXPECT_TRUE(seenPaths.insert(folder.path).second) << folder.path;
            // Such a folder should have been merged with its single subfolder.
            EXPECT_FALSE(folder.files.empty() && folder.folders.size() == 1) << folder.path;
            for (const auto& file : folder.files)
                EXPECT_EQ(file.path->substr(0, file.path->rfind('/')), folder.path);
        };
        for (const auto& root : tree.roots) {
            check(root);
            total += static_cast<std::size_t>(root.count);
        }
        // Loose files plus the counts of the roots: a lost document makes the total too small, one
        // placed twice makes it too large.
        EXPECT_EQ(total, placeable);
        EXPECT_EQ(tree.filesFolder.has_value(), !tree.files.empty());
    }
}

}
}
