/*
 * Checks what the project tree's rows show: which files are held back, how counts and states are
 * worded, and what folder, path, symbol and selection tag a row gets. The first three tests need
 * no library; they feed hand-made nodes or plain values to the row helpers. The fixture tests at
 * the end use a model, writing its observable maps directly so that each state is there at once,
 * without a disk scan or a remote service. Those maps are keyed by a node's pointer id, so an
 * entry under another id would not reach the row.
 */
#include "ProjectTreeTestSupport.h"

#include <Projects/ProjectTreeRows.h>

#include <unicode/locid.h>

namespace ostrel::testing {
namespace {

// Sets a fresh id, the kind and the title and leaves the other fields at their defaults, so the
// node has no pointer id or icon until a test gives it one.
TreeNode made(TreeNode::Kind kind, const std::string& title)
{
    TreeNode node;
    node.id = Uuid::random();
    node.kind = kind;
    node.title = title;
    return node;
}

// Builds one level of file nodes f0, f1 and so on, with a single group put in ahead of file number
// `groupAfter`. level(30, 3) gives f0, f1, f2, group, f3 and onward.
std::vector<TreeNode> level(int files, int groupAfter)
{
    std::vector<TreeNode> nodes;
    for (int index = 0; index < files; ++index) {
        if (index == groupAfter)
            nodes.push_back(made(TreeNode::Kind::group, "group"));
        nodes.push_back(made(TreeNode::Kind::filePointer, "f" + std::to_string(index)));
    }
    // A position at or past the last file was not met in the loop, so the group goes at the end.
    // This also covers level(0, 0), where the loop never runs and the group is the one node.
    if (groupAfter >= files)
        nodes.push_back(made(TreeNode::Kind::group, "group"));
    return nodes;
}

// The limit counts file rows alone. With 30 files and a group after the third, 25 files and the
// group stay, giving 26 rows, 5 held back and the group still at index 3.
TEST(ProjectTreeLevelTest, FileRowsPastTwentyFiveAreHeldBackButContainersKeepTheirPlace)
{
    struct Case {
        const char* what;
        int files;
        int groupAfter;
        std::size_t rows;
        std::size_t heldBack;
        int groupIndex;
    };
    // A `groupAfter` of 99 still yields a group, placed last, which is why the case of 26 files
    // expects 25 files plus one group.
    const Case cases[] = {
        { "25 files and a group", 25, 25, 26, 0, 25 },
        { "26 files", 26, 99, 26, 1, 25 },
        { "30 files then a group", 30, 30, 26, 5, 25 },
        { "a group early among 30 files", 30, 3, 26, 5, 3 },
        { "no files", 0, 0, 1, 0, 0 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        auto visible = ProjectTreeLevel::visibleChildren(level(test.files, test.groupAfter));
        EXPECT_EQ(visible.nodes.size(), test.rows);
        EXPECT_EQ(visible.heldBack, test.heldBack);
        // Stays -1 when the group was dropped, which matches no expected index and so fails the
        // case.
        int groupIndex = -1;
        for (std::size_t index = 0; index < visible.nodes.size(); ++index) {
            if (visible.nodes[index].kind == TreeNode::Kind::group)
                groupIndex = static_cast<int>(index);
        }
        EXPECT_EQ(groupIndex, std::min(test.groupIndex, static_cast<int>(visible.nodes.size()) - 1));
    }
}

TEST(MoreRowTest, TheCountIsWrittenWithTheLocalesGrouping)
{
    // ICU's default locale belongs to the whole process, so it is saved here and put back at the
    // end. The checks between are EXPECTs, which do not return early and skip the restoring.
    icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    EXPECT_EQ(MoreRow::text(1), "1 more file");
    EXPECT_EQ(MoreRow::text(5), "5 more files");
    EXPECT_EQ(MoreRow::text(1209), "1,209 more files");
    icu::Locale::setDefault(previous, status);
}

TEST(StatusMarkTest, EveryStateHasItsMarkAndRowsDimWhenUnreadable)
{
    struct Case {
        std::optional<PointerState> state;
        const char* label;
        const char* style;
        bool dimmed;
    };
    // A null label means the state has no mark. A state absent and a current one look alike, and a
    // moved or changed file has a mark yet is not dimmed.
    const Case cases[] = {
        { std::nullopt, nullptr, nullptr, false },
        { PointerState::current, nullptr, nullptr, false },
        { PointerState::changed, "Changed since you last read it", "accent", false },
        { PointerState::moved, "Moved", "dim-label", false },
        { PointerState::inTrash, "In the Trash", "dim-label", true },
        { PointerState::missing, "Missing", "warning", true },
        { PointerState::accessNeeded, "Access needed", "dim-label", true },
        { PointerState::remoteGone, "No longer on GitHub", "warning", true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label ? test.label : "none");
        auto mark = StatusMark::of(test.state);
        EXPECT_EQ(mark.has_value(), test.label != nullptr);
        if (mark) {
            EXPECT_EQ(mark->label, test.label);
            EXPECT_EQ(mark->style, test.style);
        }
        PointerRowModel row { "a.md", "doc.text", test.state, std::nullopt, false, std::nullopt };
        EXPECT_EQ(row.dimmed(), test.dimmed);
    }
    EXPECT_TRUE(StatusMark::of(PointerState::changed)->small);
    // With no path the tooltip falls back to the title; the remote row below has a path and shows
    // that instead.
    PointerRowModel local { "a.md", "doc.text", std::nullopt, std::nullopt, false, std::nullopt };
    EXPECT_EQ(local.tooltip(), "a.md");
    EXPECT_EQ(local.accessibleHint(), "");
    PointerRowModel remote { "a.md", "doc.text", std::nullopt, "/x/a.md", true, std::nullopt };
    EXPECT_EQ(remote.tooltip(), "/x/a.md");
    EXPECT_EQ(remote.accessibleHint(), "GitHub file, read-only");
    EXPECT_EQ(PointerRowModel::titleLines(true), 3);
    EXPECT_EQ(PointerRowModel::titleLines(false), 1);
}

class ProjectTreeRowsTest : public ProjectTreeTest { };

TEST_F(ProjectTreeRowsTest, FileRowsTellRepeatedNamesApartAndShowGitHubPlaces)
{
    auto project = *model.createProject("Book", nullptr);
    std::filesystem::create_directories(files / "one");
    std::filesystem::create_directories(files / "two");
    // Two of the three files share the name notes.md, so those rows need their folder to be told
    // apart, while single.md gets none.
    model.addFiles({ { files.write("one/notes.md", "1"), std::nullopt }, { files.write("two/notes.md", "2"), std::nullopt },
                       { file("single.md"), std::nullopt } },
        project, std::nullopt, nullptr);
    auto nodes = model.children(std::nullopt, project);
    auto rows = ProjectTreeLevel::fileRows(model, nodes);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.at(nodes[0].id).folder, "one");
    EXPECT_EQ(rows.at(nodes[1].id).folder, "two");
    EXPECT_EQ(rows.at(nodes[2].id).folder, std::nullopt);
    EXPECT_EQ(rows.at(nodes[2].id).symbol, "doc.text");
    // A row with a pointer is selected by the pointer's id, not the node's. The orphan further
    // down has no pointer and falls back to its node id.
    EXPECT_EQ(ProjectTreeLevel::selectionTag(nodes[2]), *nodes[2].pointerID);

    RepoFile remote;
    remote.owner = "octo";
    remote.repo = "docs";
    remote.path = "guide/intro.md";
    auto pointer = *nodes[2].pointerID;
    // Writing the remote record under the pointer is enough to turn the row remote; its path text
    // becomes owner, repo and path joined by slashes.
    model.remoteFiles.modify([&](auto& remotes) { remotes[pointer] = remote; });
    EXPECT_EQ(ProjectTreeLevel::pathText(model, pointer), "octo/docs/guide/intro.md");
    EXPECT_TRUE(ProjectTreeLevel::isRemote(model, pointer));
    EXPECT_FALSE(ProjectTreeLevel::pathText(model, std::nullopt));

    auto orphan = made(TreeNode::Kind::filePointer, "orphan");
    EXPECT_EQ(ProjectTreeLevel::selectionTag(orphan), orphan.id);
    EXPECT_EQ(ProjectTreeLevel::symbol(made(TreeNode::Kind::group, "g")), "folder");
    EXPECT_EQ(ProjectTreeLevel::symbol(made(TreeNode::Kind::watchedFolder, "w")), "folder.badge.gearshape");
    // An icon of the node's own wins over the symbol its kind would give.
    auto starred = made(TreeNode::Kind::group, "g");
    starred.icon = "star";
    EXPECT_EQ(ProjectTreeLevel::symbol(starred), "star");
}

TEST_F(ProjectTreeRowsTest, WatchedFolderRowsShowTheirListingNoticesAndState)
{
    // This pointer id is random and unknown to the store, so what the row shows comes from the
    // maps filled below.
    auto folderPointer = Uuid::random();
    TreeNode node = made(TreeNode::Kind::watchedFolder, "Notes");
    node.pointerID = folderPointer;
    auto row = WatchedFolderRow::of(model, node);
    // A folder not yet listed has no count, whereas a listed but empty one counts 0 at the end of
    // this test. Both give an empty file list, so `listed` is what tells them apart.
    EXPECT_FALSE(row.listed);
    EXPECT_FALSE(row.notices);
    EXPECT_TRUE(WatchedFolderRow::files(model, folderPointer).empty);

    std::vector<std::string> listing;
    for (int index = 0; index < 1234; ++index)
        listing.push_back("n" + std::to_string(index) + ".md");
    // Of the 1234 names 25 are shown and 1209 remain for the More row. The spoken count is written
    // without a thousands separator, unlike the More row's text.
    model.listings.modify([&](auto& listings) { listings[folderPointer] = listing; });
    model.folderNoticeCounts.modify([&](auto& counts) { counts[folderPointer] = 1; });
    model.states.modify([&](auto& states) { states[folderPointer] = PointerState::missing; });
    row = WatchedFolderRow::of(model, node);
    EXPECT_EQ(row.listed, 1234u);
    EXPECT_EQ(row.listedAccessibleLabel(), "1234 files");
    EXPECT_EQ(row.noticesAccessibleLabel(), "1 file moved or missing");
    EXPECT_EQ(row.state, PointerState::missing);
    model.folderNoticeCounts.modify([&](auto& counts) { counts[folderPointer] = 3; });
    EXPECT_EQ(WatchedFolderRow::of(model, node).noticesAccessibleLabel(), "3 files moved or missing");
    auto shown = WatchedFolderRow::files(model, folderPointer);
    EXPECT_EQ(shown.shown.size(), 25u);
    EXPECT_EQ(shown.more, 1209u);
    EXPECT_FALSE(shown.empty);

    // Exactly 25 names is the edge: all are shown and nothing remains.
    model.listings.modify([&](auto& listings) { listings[folderPointer].resize(25); });
    EXPECT_EQ(WatchedFolderRow::files(model, folderPointer).more, 0u);
    // Clearing the names keeps the map's entry, so the folder still counts as listed, with 0
    // files.
    model.listings.modify([&](auto& listings) { listings[folderPointer].clear(); });
    EXPECT_EQ(WatchedFolderRow::of(model, node).listed, 0u);
    EXPECT_TRUE(WatchedFolderRow::files(model, folderPointer).empty);
}

}
}
