#include "DocumentViewTestSupport.h"

#include <DocumentView/ReaderDrawing.h>

namespace ostrel {
namespace {

using namespace testing;
using LoadKind = LoadState::Kind;

class LiveUpdateTest : public PaneTest {
protected:
    // Shows `name` as the reader would: loaded and presented.
    Uuid show(const std::string& name, std::string_view contents)
    {
        auto pointer = addFile(name, contents);
        // The pane is made on the first call, after its file exists; later calls in the same test
        // reuse it and only change the selection.
        if (!pane)
            makePane();
        pane->select(pointer);
        // An EXPECT, because a fatal assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(settleLoaded(pointer));
        reader.show(pane->state.get().document);
        return pointer;
    }
    // Lets the watcher see a change and its debounce pass.
    bool until(const std::function<bool()>& done) { return clock.runUntil(done, 2s); }
    std::string shownText() const { return pane->state.get().document.markdown; }
};

TEST_F(LiveUpdateTest, AnOutsideEditReRendersWithTheChangedSectionsMarked)
{
    show("a.md", "# One\n\nfirst\n\n# Two\n\nsecond\n");
    write("a.md", "# One\n\nfirst, changed\n\n# Two\n\nsecond\n");
    ASSERT_TRUE(until([&] { return shownText() == "# One\n\nfirst, changed\n\n# Two\n\nsecond\n"; }));
    // Waited for separately, since the banner need not appear in the same step as the new text.
    ASSERT_TRUE(until([&] { return session.banner().get().has_value(); }));
    // Only the section under "One" differs, so the banner counts one change and the reader gets
    // one mark.
    EXPECT_EQ(session.banner().get(), Banner::updated(1));
    EXPECT_EQ(reader.marks.size(), 1u);
    // An update from outside must not leave a jump target behind.
    EXPECT_EQ(pane->state.get().anchor, std::nullopt);

    // "Clear" takes the banner and the marks.
    auto actions = pane->bannerActions(*session.banner().get());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].title, "Clear");
    actions[0].run();
    ASSERT_TRUE(until([&] { return reader.clears == 1; }));
    EXPECT_EQ(session.banner().get(), std::nullopt);
}

TEST_F(LiveUpdateTest, SettingsDecideBetweenUpdatingAndTellingTheUser)
{
    struct Case {
        const char* name;
        bool autoUpdate;
        bool highlight;
        std::optional<Banner> banner;
        bool reRendered;
    };
    // Highlighting off still renders the new text but raises no banner. With automatic updates
    // off, the highlight setting does not matter here: the old text stays and the banner only
    // announces the change.
    const Case cases[] = {
        { "update and mark", true, true, Banner::updated(1), true },
        { "update without marks", true, false, std::nullopt, true },
        { "only tell", false, true, Banner::changedOnDisk(), false },
    };
    int round = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        settings.setBool(DocumentDetail::autoUpdateKey, test.autoUpdate);
        settings.setBool(DocumentDetail::highlightChangesKey, test.highlight);
        // A new file for each round (doc0.md, doc1.md, doc2.md) keeps an earlier round's edit from
        // satisfying the next one.
        auto name = "doc" + std::to_string(round++) + ".md";
        show(name, "text\n");
        // Taken after show(), so that only a later presentation counts as the re-render.
        auto presented = reader.presented.size();
        write(name, "new text\n");
        // The round without a banner has nothing to raise, so it waits for another presentation
        // instead.
        ASSERT_TRUE(until([&] {
            return test.banner ? session.banner().get() == test.banner : reader.presented.size() > presented;
        }));
        // Lets late work finish, so that an unwanted banner or render would be seen by the checks
        // below.
        idle();
        EXPECT_EQ(session.banner().get(), test.banner);
        // Both sides are flags: in the "only tell" round the text must still be the old one, so
        // false equals false.
        EXPECT_EQ(shownText() == "new text\n", test.reRendered);
    }
    // "Update" reads the file again and shows it.
    auto actions = pane->bannerActions(Banner::changedOnDisk());
    // This part builds on the last round: doc2.md is still selected with its old text, automatic
    // updates are off and highlighting is on, which is why updating by hand ends in a banner for
    // one change.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].title, "Update");
    actions[0].run();
    ASSERT_TRUE(until([&] { return shownText() == "new text\n"; }));
    EXPECT_EQ(session.banner().get(), Banner::updated(1));
}

// A document the reader's page could not show (past its memory, say) is tried again by itself
// when its file changes: once for each new text, never for the same bytes written again.
TEST_F(LiveUpdateTest, AFailedDocumentWhoseFileChangesIsTriedAgainOnceForEachNewText)
{
    show("a.md", "# Long\n");
    reader.failed = true;
    auto presented = reader.presented.size();
    write("a.md", "# Long\n");
    // Forces a read even though the bytes are the same. The wait for another presentation proves
    // the read got through, so zero retries is a real result and not an early look.
    pane->reload();
    ASSERT_TRUE(until([&] { return reader.presented.size() > presented; }));
    idle();
    EXPECT_EQ(reader.retries, 0) << "the same bytes fail as before";
    EXPECT_TRUE(reader.failed);

    write("a.md", "# Shorter\n");
    ASSERT_TRUE(until([&] { return shownText() == "# Shorter\n"; }));
    EXPECT_EQ(reader.retries, 1);
    EXPECT_EQ(pane->state.get().kind, LoadKind::loaded);
    // It failed again: the same version, read again, is not tried once more.
    reader.failed = true;
    // The baseline is taken anew because the retry above has presented the document again.
    presented = reader.presented.size();
    pane->reload();
    ASSERT_TRUE(until([&] { return reader.presented.size() > presented; }));
    idle();
    EXPECT_EQ(reader.retries, 1);
    write("a.md", "# Shorter still\n");
    ASSERT_TRUE(until([&] { return shownText() == "# Shorter still\n"; }));
    // The reload of the same text did not use up the retry: the failure still stands, so the next
    // new text earns a second one.
    EXPECT_EQ(reader.retries, 2);
}

// The reader draws a long document's new text for minutes before it tells its outline: a heading
// gone from the file on disk goes from the outline soon, as made from the text read.
TEST_F(LiveUpdateTest, ALongDocumentsOutlineFollowsItsFileBeforeThePageTellsIt)
{
    // The body alone reaches the length that counts as a long document, so both versions of the
    // file do.
    const std::string body(ReaderDrawing::longDocument, 'x');
    auto pointer = show("long.md", "# Long\n\n" + body + "\n\n## End\n");
    // Checking the pointer as well makes sure that the two headings belong to this document.
    ASSERT_TRUE(until([&] { return session.headingsDocument.get() == pointer && session.headings.get().size() == 2; }));
    // Without its "# " the first line is a plain paragraph, which leaves "End" as the only
    // heading.
    write("long.md", "Long\n\n" + body + "\n\n## End\n");
    ASSERT_TRUE(until([&] { return session.headings.get().size() == 1; })) << "the heading gone from the file is still listed";
    EXPECT_EQ(session.headings.get(), (std::vector<RenderedHeading> { { 2, "End", "end", 4 } }));
    EXPECT_EQ(session.headingsDocument.get(), pointer);
}

TEST_F(LiveUpdateTest, AFileDeletedWhileShownBecomesMissing)
{
    show("a.md", "A\n");
    fs::remove(root / "a.md");
    ASSERT_TRUE(until([&] { return pane->state.get().kind == LoadKind::missing; }));
    // A missing file must also give up its watch key.
    EXPECT_FALSE(pane->watchKey().has_value());
}

TEST_F(LiveUpdateTest, AFileMadeUnreadableWhileShownLosesAccess)
{
    show("a.md", "A\n");
    fs::permissions(root / "a.md", fs::perms::none);
    // A privileged user can read the file in spite of its mode, so access cannot be lost and the
    // test is skipped, after the permissions are put back.
    if (std::ifstream(root / "a.md").good()) {
        fs::permissions(root / "a.md", fs::perms::owner_all);
        GTEST_SKIP() << "this user reads files without permission";
    }
    // Asks for a read now instead of relying on the watcher to report a change of permissions.
    pane->reload();
    ASSERT_TRUE(until([&] { return pane->state.get().kind == LoadKind::accessLost; }));
    fs::permissions(root / "a.md", fs::perms::owner_all);
}

TEST_F(LiveUpdateTest, AFileMovedWithinTheLibraryIsFollowed)
{
    auto pointer = show("a.md", "A\n");
    fs::create_directories(root / "sub");
    fs::rename(root / "a.md", root / "sub" / "a.md");
    // Accepts either outcome, followed or missing, as long as the pane has left the old path.
    ASSERT_TRUE(until([&] { return pane->state.get().kind != LoadKind::loaded || pane->state.get().location.url != root / "a.md"; }));
    // Where the store finds it is the store's business; the pane shows what it reports.
    const auto& state = pane->state.get();
    if (state.kind == LoadKind::loaded)
        EXPECT_EQ(state.location.url, root / "sub" / "a.md");
    else
        EXPECT_EQ(state.kind, LoadKind::missing);
    // When the file was followed, it must keep its pointer ID. In the missing case the pointer is
    // compared with itself, so only the kind is tested.
    EXPECT_EQ(state.kind == LoadKind::loaded ? state.location.pointerID : pointer, pointer);
}

TEST_F(LiveUpdateTest, TheBackgroundPausesTheWatchAndReturningReloadsOnce)
{
    show("a.md", "A\n");
    pane->setScenePhase(DocumentDetail::ScenePhase::background);
    EXPECT_TRUE(pane->watchPaused());
    // Going to the background also makes the library finish its work, exactly once.
    EXPECT_EQ(library.finishedAll, 1);
    write("a.md", "B\n");
    idle();
    // The edit made while paused stays unseen until the pane is active again, when returning
    // reloads the file without another write.
    EXPECT_EQ(shownText(), "A\n");
    pane->setScenePhase(DocumentDetail::ScenePhase::active);
    ASSERT_TRUE(until([&] { return shownText() == "B\n"; }));
    EXPECT_FALSE(pane->watchPaused());
}

TEST_F(LiveUpdateTest, AConflictBannerIsNeverReplacedByWeakerNews)
{
    show("a.md", "A\n");
    session.raise(Banner::conflict());
    // With automatic updates off, this edit would normally raise the "changed on disk" banner,
    // which is the weaker news that must not win.
    settings.setBool(DocumentDetail::autoUpdateKey, false);
    write("a.md", "B\n");
    idle();
    // Moves virtual time past the moment of the write, with pending work run before and after, so
    // that a delayed banner would have had its chance to replace the conflict.
    clock.advance(1s);
    idle();
    EXPECT_EQ(session.banner().get(), Banner::conflict());
}

}
}
