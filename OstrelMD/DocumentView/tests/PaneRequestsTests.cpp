/*
 * Tests the requests a document pane raises for a picker, what it offers when a file is missing,
 * and the actions on its banners. The tests set requests directly or through the pane's methods,
 * then read them back from its fields. Files live under the fixture's root, and a selection has to
 * settle before its result is checked.
 */
#include "DocumentViewTestSupport.h"

#include <PlatformKitTesting/ScopedEnvironment.h>

namespace ostrel {
namespace {

using namespace testing;
using PickKind = DocumentDetail::PickRequest::Kind;

class PaneRequestsTest : public PaneTest { };

TEST_F(PaneRequestsTest, ThePickerTakesTheFirstRequestAndClosingClearsThemAll)
{
    auto& detail = makePane();
    auto pointer = Uuid::random();
    EXPECT_EQ(detail.pickRequest(), std::nullopt);

    detail.relinkRequest.set(pointer);
    detail.relinkFolder.set(fs::path("/srv"));
    ASSERT_TRUE(detail.pickRequest());
    EXPECT_EQ(detail.pickRequest()->kind, PickKind::relink);
    EXPECT_EQ(detail.pickRequest()->url, fs::path("/srv"));
    // The relink request is still set, so this shows rank and not age deciding: an image folder
    // goes before a relink, and access below before both.
    detail.imageFolderRequest.set(fs::path("/img"));
    EXPECT_EQ(detail.pickRequest()->kind, PickKind::imageFolder);
    detail.grantAccess("/doc.md");
    EXPECT_EQ(detail.pickRequest(), (DocumentDetail::PickRequest { PickKind::access, "/doc.md", {} }));

    // All three requests are pending here, so clearing only the one on top would uncover the next.
    detail.clearPickRequests();
    EXPECT_EQ(detail.pickRequest(), std::nullopt);
}

TEST_F(PaneRequestsTest, TheMissingViewOffersTheFirstMatchAndWaysToFindTheFile)
{
    auto a = addFile("a.md", "A");
    fs::remove(root / "a.md");
    // The one home folder, $HOME, also where it is unlike the user database's.
    std::string home = "/srv/person";
    // The trailing slash must not spoil the match: "/srv/person/Notes" still shortens to
    // "~/Notes".
    testing::ScopedEnvironment variable("HOME", home + "/");
    SearchMatch first;
    first.path = home + "/Notes/a.md";
    SearchMatch second;
    // This lies in the parent of the home folder, so its path is shown in full.
    second.path = "/srv/a.md";
    library.found[a] = { first, second };
    auto& detail = makePane();
    detail.select(a);
    ASSERT_TRUE(settle([&] { return detail.state.get().kind == LoadState::Kind::missing; }));

    auto match = detail.suggestion();
    ASSERT_TRUE(match);
    EXPECT_EQ(detail.suggestionText(*match), "Found a.md in ~/Notes.");
    EXPECT_EQ(detail.suggestionText(second), "Found a.md in /srv.");
    EXPECT_EQ(Banner::moved(first.path).text(), "Now at ~/Notes/a.md.");

    detail.locateMissing();
    EXPECT_EQ(detail.findRequest.get(), (DocumentDetail::LocateRequest { a, "a.md" }));
    // With no path left to take a name from, the request falls back to "file".
    library.paths.clear();
    detail.locateMissing();
    EXPECT_EQ(detail.findRequest.get(), (DocumentDetail::LocateRequest { a, "file" }));

    detail.relinkFromFolder(root);
    EXPECT_EQ(detail.relinkRequest.get(), a);
    EXPECT_EQ(detail.relinkFolder.get(), root);

    // Relinking to a file that exists shows it.
    fs::create_directories(root / "found");
    write("found/a.md", "found");
    SearchMatch here;
    here.path = (root / "found" / "a.md").string();
    detail.relinkToSuggestion(here);
    ASSERT_TRUE(settleLoaded(a));
    EXPECT_EQ(detail.state.get().document.markdown, "found");
}

TEST_F(PaneRequestsTest, TrashedAndImageBannersAskForTheirPickers)
{
    auto a = addFile("a.md", "A");
    auto& detail = makePane();
    detail.select(a);
    ASSERT_TRUE(settleLoaded(a));

    auto images = detail.bannerActions(Banner::localImages());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].title, "Grant Folder Access");
    images[0].run();
    EXPECT_EQ(detail.imageFolderRequest.get(), root);

    auto trash = detail.bannerActions(Banner::inTrash());
    ASSERT_EQ(trash.size(), 3u);
    EXPECT_EQ(trash[0].title, "Relink…");
    trash[0].run();
    EXPECT_EQ(detail.relinkRequest.get(), a);
    // Unlike relinkFromFolder, the banner's action names no folder to start in.
    EXPECT_EQ(detail.relinkFolder.get(), std::nullopt);
    // The actions were built from a banner value alone; raising it in the session lets the last
    // check show that removal takes it down.
    session.raise(Banner::inTrash());
    EXPECT_EQ(trash[1].title, "Remove from Library");
    trash[1].run();
    EXPECT_EQ(library.removed, (std::vector<std::set<Uuid>> { { a } }));
    EXPECT_EQ(navigated, std::vector<Uuid> { homeID });
    EXPECT_EQ(session.banner().get(), std::nullopt);
}

TEST(PaneTextsTest, TheDownloadTextQuotesTheName)
{
    EXPECT_EQ(DocumentDetail::downloadingText("Notes.md"), "Downloading \u201CNotes.md\u201D from iCloud\u2026");
}

}
}
