/*
 * Tests the logic behind the section and the Locate All sheet without widgets: which menu entries
 * a notice gets, what an entry does, the row texts and their refresh, and the course of a search.
 * Menu entries are made by the section and handed back to activate, which either edits the library
 * at once or sets a question in the shared SidebarPrompts. Section tests mostly put notices
 * together by hand; the sheet tests lose real files and let a reconcile pass find out. A sheet
 * searches once start is called and reports its end through the closing callback.
 */
#include "MissingLibraryFixture.h"

#include <MovedAndMissing/LocateAllSheetModel.h>
#include <MovedAndMissing/MovedAndMissingSection.h>
#include <MovedAndMissing/RelativeTimeRefresh.h>
#include <MovedAndMissing/SidebarPrompts.h>

#include <PlatformKit/UndoManager.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Action = MovedAndMissingSection::MenuItem::Action;

class SectionTest : public testing::MissingLibraryTest {
protected:
    Notice notice(Notice::Kind kind, std::optional<Uuid> pointer, std::string name = "x.md")
    {
        // A new random id each time, so two notices for the same pointer are still different
        // notices. The model doesn't know of it until a test sets it there.
        return Notice { .id = Uuid::random(), .kind = kind, .name = std::move(name), .pointerID = pointer,
            .rootID = {}, .newPath = {}, .fileCount = {}, .at = libraryNow() };
    }
    static std::vector<std::string> titles(const std::vector<MovedAndMissingSection::MenuItem>& items)
    {
        std::vector<std::string> out;
        for (const auto& item : items)
            out.push_back(item.action == Action::divider ? "-" : item.title);
        return out;
    }
    SidebarPrompts prompts;
};

TEST_F(SectionTest, OptionsMenuFollowsTheMissingNotices)
{
    startModel();
    MovedAndMissingSection section(*model, *missing, *edits, prompts);
    EXPECT_FALSE(section.isVisible());
    // Neither kind is a missing file, so the first two options are disabled while “Clear All”
    // works on notices of every kind. Index 2 is the divider, which is why “Clear All” is at 3.
    model->notices.set({ notice(Notice::Kind::moved, a), notice(Notice::Kind::folderGone, std::nullopt) });
    EXPECT_TRUE(section.isVisible());
    EXPECT_EQ(section.count(), 2u);
    auto menu = section.optionsMenu();
    EXPECT_EQ(titles(menu), (std::vector<std::string> { "Locate All…", "Remove All Missing…", "-", "Clear All" }));
    EXPECT_FALSE(menu[0].enabled);
    EXPECT_FALSE(menu[1].enabled);
    EXPECT_TRUE(menu[3].enabled);

    model->notices.set({ notice(Notice::Kind::missing, a) });
    menu = section.optionsMenu();
    EXPECT_TRUE(menu[0].enabled);
    int changes = 0;
    prompts.setOnChange([&] { ++changes; });
    section.activate(menu[1], std::nullopt, nullptr);
    // The same question is asked twice. It is already open the second time, so nothing changes and
    // the observer is told once.
    section.activate(menu[1], std::nullopt, nullptr);
    EXPECT_TRUE(prompts.removingAllMissing());
    EXPECT_EQ(changes, 1);
}

TEST_F(SectionTest, RowMenus)
{
    auto other = store->createProject("Other");
    // Puts a.md into a second project, so that its menu needs one remove entry for each.
    store->addNode(TreeNode::Kind::filePointer, std::nullopt, a, other, std::nullopt, std::nullopt);
    startModel();
    MovedAndMissingSection section(*model, *missing, *edits, prompts);
    // Without a pointer there is no file to act on. A folderGone notice offers nothing more
    // either, even when it has one.
    EXPECT_EQ(titles(section.rowMenu(notice(Notice::Kind::missing, std::nullopt))), std::vector<std::string> { "Clear" });
    EXPECT_EQ(titles(section.rowMenu(notice(Notice::Kind::folderGone, a))), std::vector<std::string> { "Clear" });
    // The order of the projects isn't laid down here; the expected menu takes the names in the
    // order the section gives.
    auto names = section.projectNames(notice(Notice::Kind::inTrash, a));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(titles(section.rowMenu(notice(Notice::Kind::inTrash, a))),
        (std::vector<std::string> { "Relink…", "Remove from “" + names[0] + "”", "Remove from “" + names[1] + "”",
            "Remove from Library…", "-", "Clear" }));

    auto locate = notice(Notice::Kind::missing, b, "notes.md");
    section.activate(section.rowMenu(locate).front(), locate, nullptr);
    EXPECT_EQ(prompts.locating(), (std::optional<LocateRequest>(LocateRequest { b, "notes.md" })));

    auto items = section.rowMenu(locate);
    // b.md is in one project, so the menu has five items: Locate…, Remove from “Notes”, Remove
    // from Library…, the divider and Clear. Third from the end is index 2, the removal from the
    // library.
    section.activate(items[items.size() - 3], locate, nullptr);
    ASSERT_TRUE(prompts.removingFromLibrary());
    EXPECT_EQ(prompts.removingFromLibrary()->pointers, std::vector<Uuid> { b });
    EXPECT_EQ(prompts.removingFromLibrary()->name, "notes.md");

    UndoManager undo;
    // The entry before only asked, so b.md is still in the project. This one acts at once and can
    // be undone.
    section.activate(items[1], locate, &undo);
    EXPECT_EQ(projectPointers(), std::set<Uuid> { a });
    MainLoop::runPending();
    undo.undo();
    EXPECT_EQ(projectPointers(), (std::set<Uuid> { a, b }));
}

TEST_F(SectionTest, ClearingEmptiesTheSection)
{
    startModel();
    // The notices come from a real pass here, one for each lost file.
    run({ "rm", (docs / "a.md").string(), (docs / "b.md").string() });
    reconcileAll();
    MovedAndMissingSection section(*model, *missing, *edits, prompts);
    ASSERT_EQ(section.count(), 2u);
    section.dismiss(model->notices.get().front());
    EXPECT_EQ(section.count(), 1u);
    section.activate(section.optionsMenu().back(), std::nullopt, nullptr);
    EXPECT_FALSE(section.isVisible());
}

TEST_F(SectionTest, RowTexts)
{
    auto n = notice(Notice::Kind::missing, a, "a.md");
    auto now = std::chrono::system_clock::time_point(n.at);
    // Without project names there must be no separator left over. The wording of the time isn't
    // fixed here; the next check builds on whatever this gives.
    auto plain = MovedAndMissingSection::detail(n, {}, now + 2h);
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(plain.find(" · "), std::string::npos);
    EXPECT_EQ(MovedAndMissingSection::detail(n, { "Notes", "Work" }, now + 2h), plain + " · Notes, Work");
    EXPECT_EQ(MovedAndMissingSection::accessibleLabel(n, "No longer found", "now"), "a.md. No longer found. now");
    EXPECT_EQ(SidebarPrompts::removeAllMissingTitle(1), "Remove 1 missing file from the library?");
    EXPECT_EQ(SidebarPrompts::removeAllMissingTitle(3), "Remove 3 missing files from the library?");
}

TEST_F(SectionTest, RelativeTimesAreRefreshedAsOftenAsTheYoungestNoticeNeeds)
{
    auto older = notice(Notice::Kind::missing, a, "a.md");
    auto now = std::chrono::system_clock::time_point(older.at);
    auto younger = older;
    // Adding 2h needs the duration type of the notice's own time, which may be unlike hours.
    younger.at += std::chrono::duration_cast<decltype(younger.at)::duration>(2h);
    // With no notice there is no time to keep fresh, so no interval is given.
    EXPECT_EQ(relativeTimeRefreshInterval({}, now), std::nullopt);
    EXPECT_EQ(relativeTimeRefreshInterval({ older.at }, now + 30s), 1s);
    EXPECT_EQ(relativeTimeRefreshInterval({ older.at }, now + 30min), 10s);
    EXPECT_EQ(relativeTimeRefreshInterval({ older.at }, now + 3h), 60s);
    // The ages are 2 h 5 s and 5 s. The younger text goes out of date sooner, so it sets the
    // interval for both.
    EXPECT_EQ(relativeTimeRefreshInterval({ older.at, younger.at }, now + 2h + 5s), 1s);
}

using LocateAllSheetTest = testing::MissingLibraryTest;

TEST_F(LocateAllSheetTest, NothingMissing)
{
    startModel();
    int closed = 0;
    LocateAllSheetModel sheet(*missing, services.clock, [&] { ++closed; });
    // A sheet counts as searching from its creation, before start, so it never shows “No file is
    // missing.” too early.
    EXPECT_TRUE(sheet.searching());
    EXPECT_EQ(sheet.relinkTitle(), "Relink 0 Files");
    sheet.start();
    ASSERT_TRUE(MainLoop::runUntil([&] { return !sheet.searching(); }));
    EXPECT_TRUE(sheet.counts().empty());
    EXPECT_EQ(sheet.explanation(), "No file is missing.");
    EXPECT_FALSE(sheet.canRelink());
}

TEST_F(LocateAllSheetTest, OneSureMatchAndOneNotFound)
{
    startModel();
    auto archive = services.folder.path() / "Archive";
    fs::create_directories(archive);
    // Makes Archive a folder of the library, where the search looks for the copy.
    store->addRoot(archive);
    run({ "cp", (docs / "a.md").string(), (archive / "a.md").string() });
    run({ "rm", (docs / "a.md").string(), (docs / "b.md").string() });
    reconcileAll();
    int closed = 0;
    LocateAllSheetModel sheet(*missing, services.clock, [&] { ++closed; });
    sheet.start();
    ASSERT_TRUE(MainLoop::runUntil([&] { return !sheet.searching(); }));
    ASSERT_EQ(sheet.result()->relinks.size(), 1u);
    EXPECT_EQ(sheet.relinkTitle(), "Relink 1 File");
    EXPECT_TRUE(sheet.canRelink());
    // The sure match is not among the counts; what is listed is b.md, which has no copy anywhere.
    EXPECT_EQ(sheet.counts(), (std::vector<std::pair<std::string, std::int64_t>> { { "Not found", 1 } }));
    EXPECT_EQ(sheet.explanation(), "A file whose content is in several places, or already in your library, is not "
                                   "relinked: it may be a copy. Use Locate… on one file to choose.");
    sheet.relink();
    // relink closes the sheet before it returns, so no turn of the main loop is needed here.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(model->paths.get().at(a), (archive / "a.md").string());
}

TEST_F(LocateAllSheetTest, CancelStopsTheSearchAndDropsItsResult)
{
    startModel();
    // Thirty extra folders give the search something to walk through, so that it is less likely to
    // be over when cancel is called.
    for (int i = 0; i < 30; ++i)
        services.folder.write("docs/deep/f" + std::to_string(i) + "/x.md", "x");
    run({ "rm", (docs / "a.md").string() });
    reconcileAll();
    int closed = 0;
    LocateAllSheetModel sheet(*missing, services.clock, [&] { ++closed; });
    sheet.start();
    // No turn of the main loop lies between start and cancel, so no result can have been delivered
    // yet.
    sheet.cancel();
    EXPECT_EQ(closed, 1);
    // Gives the stopped search the chance to deliver a late answer. Without this the checks below
    // would pass simply because nothing had arrived.
    drainPool();
    MainLoop::runPending();
    EXPECT_FALSE(sheet.result());
    EXPECT_EQ(model->paths.get().at(a), (docs / "a.md").string());
}

TEST_F(LocateAllSheetTest, RelinkRowShowsItsFolderAgainstTheProcessHome)
{
    // relinkFolder takes no home folder as an argument, unlike the path link texts, so the “~” has
    // to come from the process's environment.
    testing::ScopedEnvironment home("HOME", "/home/me");
    EXPECT_EQ(LocateAllSheetModel::relinkFolder({ Uuid::random(), "a.md", "/home/me/Notes/Plans/a.md" }), "~/Notes/Plans");
}

}
}
