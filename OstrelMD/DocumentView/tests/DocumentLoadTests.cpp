#include "DocumentViewTestSupport.h"
#include "../../../PlatformKit/tests/FilePermissionsTestSupport.h"

#include <DocumentView/LoadFailure.h>
#include <DocumentView/ReaderDrawing.h>
#include <FileAccessKit/CoordinatedFile.h>
#include <HistoryKit/HistoryRecorder.h>
#include <PlatformKit/FileError.h>
#include <ProjectKit/ProjectStoreError.h>

#include <sys/mount.h>
#include <unistd.h>

namespace ostrel {
namespace {

using namespace testing;
using LoadKind = LoadState::Kind;

class DocumentLoadTest : public PaneTest { };
// Permissions hold for the pane's reader thread too, which the fixture starts after them.
class DocumentAccessTest : public ObeyingFilePermissions, public PaneTest { };

TEST_F(DocumentLoadTest, ASelectedDocumentLoadsWithItsReadingPositionAndBookkeeping)
{
    auto a = addFile("a.md", "# A\n\ntext\n");
    store->setReadingPosition(ReadingPosition { 3, 0.5 }, a);
    auto& detail = makePane();
    EXPECT_EQ(detail.state.get().kind, LoadKind::empty);

    detail.select(a);
    EXPECT_EQ(detail.state.get().kind, LoadKind::loading);
    ASSERT_TRUE(settleLoaded(a));
    const auto& state = detail.state.get();
    EXPECT_EQ(state.document.markdown, "# A\n\ntext\n");
    EXPECT_EQ(state.document.fileURL, root / "a.md");
    EXPECT_EQ(state.anchor, (ReaderAnchor { 3, 0.5 }));
    EXPECT_EQ(library.reads, std::vector<Uuid> { a });
    EXPECT_EQ(library.opened, std::vector<Uuid> { a });
    ASSERT_EQ(library.history.size(), 1u);
    EXPECT_EQ(library.history[0].second, "# A\n\ntext\n");
    ASSERT_TRUE(reader.imageAccess);
    EXPECT_EQ(reader.imageAccess(root / "pic.png"), root);
}

// A short next document is read before anyone would see the old one wait; a long one takes a
// while to read and draw, so the pane says that it loads instead of showing the one before. So
// it does when what the one before shows is that the reader could not show it: that failure is
// not the next one's.
TEST_F(DocumentLoadTest, TheShownDocumentStaysUntilTheNextOneIsReadUnlessThatTakesLong)
{
    struct Case {
        const char* name;
        std::size_t size;
        bool oldStays;
        bool pageFailed = false;
    };
    const Case cases[] = {
        { "short", 1, true },
        { "just short of long", ReaderDrawing::longDocument - 1, true },
        { "long", ReaderDrawing::longDocument, false },
        { "short, after a failed page", 1, false, true },
    };
    int index = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto number = std::to_string(index++);
        auto a = addFile("a-" + number + ".md", "A");
        auto b = addFile("b-" + number + ".md", std::string(test.size, 'B'));
        auto& detail = makePane();
        reader.failed = false;
        detail.select(a);
        ASSERT_TRUE(settleLoaded(a));
        // The outline the reader told for the document shown.
        session.headings.set({ RenderedHeading { 1, "A", "a", 0 } });
        reader.failed = test.pageFailed;
        {
            PoolGate gate(pool);
            detail.select(b);
            idle();
            if (test.oldStays) {
                EXPECT_EQ(detail.state.get().location.pointerID, a);
                EXPECT_EQ(session.headings.get().size(), 1u);
            } else {
                EXPECT_EQ(detail.state.get().kind, LoadKind::loading);
                EXPECT_TRUE(session.headings.get().empty()) << "the outline of the document gone goes with it";
            }
        }
        ASSERT_TRUE(settleLoaded(b));
        EXPECT_EQ(detail.state.get().document.markdown.size(), test.size);
        // Read again, the shown document stays, however long it is.
        {
            PoolGate gate(pool);
            detail.reload();
            idle();
            EXPECT_EQ(detail.state.get().location.pointerID, b);
        }
        idle();
        EXPECT_TRUE(detail.state.get().isLoaded());
        pane.reset();
    }
}

// The page tells a long document's outline once it has drawn all of it, which takes it a while:
// until then the outline made from the text is shown, and the page's replaces it. A short one's
// comes soon enough from the page.
TEST_F(DocumentLoadTest, ALongDocumentsOutlineIsMadeFromItsTextUntilThePageTellsIt)
{
    const std::string body(ReaderDrawing::longDocument, 'x');
    auto a = addFile("long.md", "# Long\n\n" + body + "\n\nEnd\n---\n");
    auto b = addFile("short.md", "# Short\n");
    auto& detail = makePane();
    detail.select(a);
    ASSERT_TRUE(settleLoaded(a));
    ASSERT_TRUE(settle([&] { return session.headingsDocument.get() == a; }));
    EXPECT_EQ(session.headings.get(),
        (std::vector<RenderedHeading> { { 1, "Long", "long", 0 }, { 2, "End", "end", 4 } }));
    const std::vector<RenderedHeading> told { { 1, "Long", "long", 0 } };
    session.handle(ReaderEvent { ReaderEvent::Outline { told } }, a);
    EXPECT_EQ(session.headings.get(), told);

    detail.select(b);
    ASSERT_TRUE(settleLoaded(b));
    idle();
    EXPECT_NE(session.headingsDocument.get(), b);
}

TEST_F(DocumentLoadTest, OnlyTheNewestSelectionLands)
{
    auto a = addFile("a.md", "A");
    auto b = addFile("b.md", "B");
    auto& detail = makePane();

    PoolGate gate(pool);
    detail.select(a);
    detail.select(b);
    idle();
    gate.open();
    ASSERT_TRUE(settleLoaded(b));
    idle();
    EXPECT_EQ(detail.state.get().location.pointerID, b);
    EXPECT_EQ(library.opened, std::vector<Uuid> { b });
}

// Clearing the selection while a document still loads: the late read must not bring it back.
TEST_F(DocumentLoadTest, ALoadStillRunningWhenTheSelectionIsClearedLandsNowhere)
{
    struct Case {
        const char* name;
        bool shownBefore;
    };
    for (const auto& test : { Case { "first document", false }, Case { "reload of the shown one", true } }) {
        SCOPED_TRACE(test.name);
        auto a = addFile(std::string("a-") + (test.shownBefore ? "1" : "0") + ".md", "A");
        auto& detail = makePane();
        detail.select(a);
        if (test.shownBefore) {
            ASSERT_TRUE(settleLoaded(a));
        }
        library.opened.clear();
        library.reads.clear();

        PoolGate gate(pool);
        if (test.shownBefore)
            detail.reload();
        detail.select(std::nullopt);
        EXPECT_EQ(detail.state.get().kind, LoadKind::empty);
        gate.open();
        idle();
        EXPECT_EQ(detail.state.get().kind, LoadKind::empty);
        EXPECT_FALSE(detail.watchKey().has_value());
        EXPECT_TRUE(library.opened.empty());
        EXPECT_TRUE(library.reads.empty());
        pane.reset();
    }
}

// The read, the decoding and the hashing run on the worker; the bookkeeping gets the file's own
// bytes, which plain UTF-8 shares with the text rather than being held twice.
TEST_F(DocumentLoadTest, TheFileIsReadAndDecodedOnTheWorkerAndRecordedAsItsBytes)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        { "utf-8", "# Caf\xC3\xA9\n", "# Caf\xC3\xA9\n" },
        { "utf-8 with a mark", "\xEF\xBB\xBF# Mark\n", "# Mark\n" },
        { "windows-1252", "# Caf\xE9\n", "# Caf\xC3\xA9\n" },
        { "utf-16 with a mark", std::string("\xFF\xFE#\0a\0", 6), "#a" },
    };
    int index = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto pointer = addFile("doc-" + std::to_string(index++) + ".md", test.bytes);
        library.history.clear();
        auto& detail = makePane();
        {
            PoolGate gate(pool);
            detail.select(pointer);
            idle();
            // Nothing of the file is read on the main loop: it waits for the worker.
            EXPECT_EQ(detail.state.get().kind, LoadKind::loading);
            EXPECT_TRUE(library.reads.empty() || library.reads.back() != pointer);
        }
        ASSERT_TRUE(settleLoaded(pointer));
        EXPECT_EQ(detail.state.get().document.markdown, test.text);
        EXPECT_EQ(library.reads.back(), pointer);
        // Hashed with the read, on the worker: the main loop only records the digest.
        EXPECT_EQ(library.readContents.back(), ContentDigest::of(test.bytes));
        ASSERT_EQ(library.history.size(), 1u);
        EXPECT_EQ(library.history[0].second, test.bytes);
        pane.reset();
    }
}

TEST_F(DocumentLoadTest, AFileAboveTheHistoryLimitIsShownWithoutAVersion)
{
    std::string large(static_cast<std::size_t>(HistoryRecorder::sizeLimit) + 1, 'x');
    auto a = addFile("large.md", large);
    auto& detail = makePane();
    detail.select(a);
    ASSERT_TRUE(settleLoaded(a));
    EXPECT_EQ(detail.state.get().document.markdown.size(), large.size());
    EXPECT_EQ(library.reads, std::vector<Uuid> { a });
    EXPECT_TRUE(library.history.empty());
}

// Above the read limit nothing is read: the pane says which file and what the limit is.
TEST_F(DocumentLoadTest, AFileAboveTheReadLimitIsRefusedWithItsNameAndTheLimit)
{
    auto a = addFile("huge.md", "");
    // Sparse: the size is there, the disk holds nothing of it.
    fs::resize_file(root / "huge.md", CoordinatedFile::maximumSize + 1);
    auto b = addFile("limit.md", "");
    fs::resize_file(root / "limit.md", 1024);
    auto& detail = makePane();
    detail.select(a);
    ASSERT_TRUE(settle([&] { return detail.state.get().kind == LoadKind::failed; }));
    EXPECT_EQ(detail.state.get().text, "\u201Chuge.md\u201D is too large to open. Ostrel MD opens files of up to 512 MB.");
    EXPECT_TRUE(library.reads.empty());
    EXPECT_TRUE(library.history.empty());
    EXPECT_TRUE(library.opened.empty());

    // A file within the limit opens in the same pane afterwards.
    detail.select(b);
    ASSERT_TRUE(settleLoaded(b));
}

TEST(LoadFailureText, TheTooLargeMessageNamesTheFileAsTheDesktopShowsIt)
{
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        { "/notes/huge.md", "huge.md" },
        { "/notes/caf\xC3\xA9.md", "caf\xC3\xA9.md" },
        // Not UTF-8: the byte shows as a replacement character, never raw.
        { "/notes/caf\xE9.md", "caf\xEF\xBF\xBD.md" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(tooLargeMessage(test.path),
            std::string("\u201C") + test.name + "\u201D is too large to open. Ostrel MD opens files of up to 512 MB.");
    }
    EXPECT_EQ(classifyLoadFailure(std::make_exception_ptr(FileError(FileErrorCode::tooLarge, "/notes/huge.md"))),
        LoadFailure::tooLarge);
    EXPECT_EQ(failedFile(std::make_exception_ptr(FileError(FileErrorCode::tooLarge, "/notes/huge.md"))), "/notes/huge.md");
}

TEST_F(DocumentLoadTest, AFileDeletedFromDiskIsMissingAndReconciled)
{
    auto a = addFile("a.md", "A");
    fs::remove(root / "a.md");
    auto& detail = makePane();
    detail.select(a);
    ASSERT_TRUE(settle([&] { return detail.state.get().kind == LoadKind::missing; }));
    EXPECT_EQ(library.reconciled, (std::vector<std::set<Uuid>> { { a } }));
    EXPECT_TRUE(library.opened.empty());
}

TEST_F(DocumentLoadTest, ADocumentFoundElsewhereThanTheLibraryListsItHasTheLibraryCatchUp)
{
    auto moved = addFile("moved.md", "M");
    auto kept = addFile("kept.md", "K");
    // Moved outside the application since the library last looked.
    library.paths[moved] = (root / "before.md").string();
    library.paths[kept] = (root / "kept.md").string();
    auto& detail = makePane();
    detail.select(kept);
    ASSERT_TRUE(settleLoaded(kept));
    EXPECT_TRUE(library.reconciled.empty());
    detail.select(moved);
    ASSERT_TRUE(settleLoaded(moved));
    EXPECT_EQ(library.reconciled, (std::vector<std::set<Uuid>> { { moved } }));
}

TEST_F(DocumentLoadTest, AnUnknownPointerFailsWithTheReadMessage)
{
    auto& detail = makePane();
    detail.select(Uuid::random());
    ASSERT_TRUE(settle([&] { return detail.state.get().kind == LoadKind::failed; }));
    EXPECT_EQ(detail.state.get().text, "This file could not be read.");
}

TEST_F(DocumentAccessTest, AnUnreadableFileLosesAccessUntilItsFolderIsGranted)
{
    auto a = addFile("a.md", "A");
    fs::permissions(root / "a.md", fs::perms::none);
    if (std::ifstream(root / "a.md").good()) {
        fs::permissions(root / "a.md", fs::perms::owner_all);
        GTEST_SKIP() << "this user reads files without permission";
    }
    auto& detail = makePane();
    detail.select(a);
    ASSERT_TRUE(settle([&] { return detail.state.get().kind == LoadKind::accessLost; }));
    EXPECT_EQ(detail.state.get().url, root / "a.md");

    // A document opened for the first time is not among the model's paths yet: the store's
    // location still leads to the access page, not to a dead end.
    library.paths.clear();
    detail.select(std::nullopt);
    detail.select(a);
    ASSERT_TRUE(settle([&] { return detail.state.get().kind == LoadKind::accessLost; }));
    EXPECT_EQ(detail.state.get().url, root / "a.md");

    // Access given back: granting the folder loads the document the pane shows, where going to
    // the pointer already selected would do nothing.
    fs::permissions(root / "a.md", fs::perms::owner_all);
    detail.grantAccess(detail.state.get().url);
    auto request = detail.pickRequest();
    ASSERT_TRUE(request);
    detail.picked(*request, { root });
    ASSERT_TRUE(settle([&] { return detail.state.get().isLoaded(); }));
    EXPECT_EQ(detail.state.get().document.markdown, "A");
    EXPECT_TRUE(navigated.empty());
}

TEST_F(DocumentAccessTest, ADocumentBehindAFolderThatMayNotBeReadLosesAccessAndComesBackAsItself)
{
    if (!obeys())
        GTEST_SKIP() << "file permissions do not bind this user";
    fs::create_directories(root / "private");
    auto a = addFile("private/a.md", "A");
    const auto grants = store->folderGrants().size();
    fs::permissions(root / "private", fs::perms::none);
    struct Restore {
        fs::path folder;
        ~Restore() { fs::permissions(folder, fs::perms::owner_all); }
    } restore { root / "private" };
    auto& detail = makePane();
    detail.select(a);
    ASSERT_TRUE(settle([&] { return detail.state.get().kind == LoadKind::accessLost; }));
    EXPECT_EQ(detail.state.get().url, root / "private/a.md");

    // Granting the folder, which lies inside one the library holds, loads the same document and
    // gives it no second entry through a root of its own.
    fs::permissions(root / "private", fs::perms::owner_all);
    detail.grantAccess(detail.state.get().url);
    auto request = detail.pickRequest();
    ASSERT_TRUE(request);
    detail.picked(*request, { root / "private" });
    ASSERT_TRUE(settle([&] { return detail.state.get().isLoaded(); }));
    EXPECT_EQ(detail.state.get().location.pointerID, a);
    EXPECT_TRUE(navigated.empty());
    EXPECT_EQ(store->folderGrants().size(), grants);
}

TEST(LoadFailureTest, FailuresAreSortedByWhatTheUserCanDo)
{
    struct Case {
        const char* name;
        std::exception_ptr failure;
        LoadFailure kind;
    };
    const Case cases[] = {
        { "missing", std::make_exception_ptr(ProjectStoreError(ProjectStoreErrorCode::missing)), LoadFailure::missing },
        { "unknown pointer", std::make_exception_ptr(ProjectStoreError(ProjectStoreErrorCode::unknownPointer)),
            LoadFailure::other },
        { "EACCES", std::make_exception_ptr(FileError::fromErrno(EACCES, FileOperation::read, "/a")), LoadFailure::noPermission },
        { "EPERM", std::make_exception_ptr(FileError::fromErrno(EPERM, FileOperation::read, "/a")), LoadFailure::noPermission },
        { "ENOENT", std::make_exception_ptr(FileError::fromErrno(ENOENT, FileOperation::read, "/a")), LoadFailure::other },
        { "EIO", std::make_exception_ptr(FileError::fromErrno(EIO, FileOperation::read, "/a")), LoadFailure::other },
        { "anything", std::make_exception_ptr(std::runtime_error("x")), LoadFailure::other },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(classifyLoadFailure(test.failure), test.kind);
    }
}

TEST_F(DocumentLoadTest, ADocumentOnAnUnmountedDriveIsOffline)
{
    auto mountPoint = fs::path("/mnt") / ("ostrel-pane-" + Uuid::random().toString());
    std::error_code error;
    if (!fs::create_directories(mountPoint, error) || ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
        fs::remove(mountPoint, error);
        GTEST_SKIP() << "this machine does not let the test mount a tmpfs under /mnt";
    }
    std::ofstream(mountPoint / "a.md") << "on the stick";
    store->addRoot(mountPoint);
    auto a = store->pointerID(mountPoint / "a.md");
    library.paths[a] = (mountPoint / "a.md").string();
    auto& detail = makePane();
    detail.select(a);
    ASSERT_TRUE(settleLoaded(a));

    detail.select(std::nullopt);
    ASSERT_EQ(::umount(mountPoint.c_str()), 0);
    detail.select(a);
    ASSERT_TRUE(settle([&] { return detail.state.get().kind == LoadKind::offline; }));
    EXPECT_EQ(library.reconciled, (std::vector<std::set<Uuid>> { { a } }));
    fs::remove_all(mountPoint, error);
}

TEST_F(DocumentLoadTest, PointerStatesRaiseTheirBanners)
{
    auto moved = addFile("moved.md", "M");
    auto trashed = addFile("trashed.md", "T");
    library.states[moved] = PointerState::moved;
    library.states[trashed] = PointerState::inTrash;
    auto& detail = makePane();

    detail.select(moved);
    ASSERT_TRUE(settleLoaded(moved));
    EXPECT_EQ(session.banner().get(), Banner::moved((root / "moved.md").string()));

    detail.select(trashed);
    ASSERT_TRUE(settleLoaded(trashed));
    EXPECT_EQ(session.banner().get(), Banner::inTrash());
    // Recorded as opened, not marked read.
    EXPECT_EQ(library.reads, std::vector<Uuid> { moved });
    EXPECT_EQ(library.history.size(), 2u);

    detail.select(std::nullopt);
    settle([&] { return detail.state.get().kind == LoadKind::empty; });
    EXPECT_EQ(session.banner().get(), std::nullopt);
}

TEST_F(DocumentLoadTest, GitHubDocumentsReadOnlyFromTheAccount)
{
    RepoFile file { "octo", "notes", "main", "docs/a.md", std::string("abc"), 5 };
    auto pointer = store->registerRemoteFile(file);
    library.remote.value = "# Remote\n";
    library.remote.fromCache = true;
    auto& detail = makePane();
    detail.mode.set(WindowState::Mode::split);

    detail.select(pointer);
    ASSERT_TRUE(settleLoaded(pointer));
    EXPECT_TRUE(detail.state.get().isRemote());
    EXPECT_EQ(detail.state.get().document.markdown, "# Remote\n");
    EXPECT_EQ(detail.state.get().document.fileURL, std::nullopt);
    ASSERT_TRUE(reader.imageLoader);
    std::optional<std::optional<AssetData>> image;
    reader.imageLoader("pic.png", [&](std::optional<AssetData> answer) { image = std::move(answer); });
    ASSERT_TRUE(settle([&] { return image.has_value(); }));
    ASSERT_TRUE(*image);
    EXPECT_EQ((*image)->type, "image/png");
    EXPECT_EQ(session.banner().get(), Banner::cachedCopy());
    EXPECT_EQ(library.remoteReads.size(), 1u);
    EXPECT_EQ(library.remoteReads[0].second, std::optional<std::string>("abc"));
    EXPECT_EQ(detail.remoteBytes.size(), 9u);
    // Split is not offered: the pane reads it, opens no editor and watches nothing.
    EXPECT_EQ(detail.availableModes(), std::vector<WindowState::Mode> { WindowState::Mode::read });
    EXPECT_EQ(detail.effectiveMode(), WindowState::Mode::read);
    EXPECT_FALSE(detail.editorKey().wanted);
    EXPECT_FALSE(detail.watchKey().has_value());
    idle();
    EXPECT_EQ(editorsOpened, 0);
    EXPECT_EQ(detail.mode.get(), WindowState::Mode::split);
}

TEST_F(DocumentLoadTest, GitHubFailuresBecomeTheirMessages)
{
    RepoFile file { "octo", "notes", "main", "docs/a.md", std::nullopt, std::nullopt };
    auto pointer = store->registerRemoteFile(file);
    auto& detail = makePane();

    library.remoteFailure = std::make_exception_ptr(GitHubError::notFound());
    detail.select(pointer);
    ASSERT_TRUE(settle([&] { return detail.state.get().kind == LoadKind::failed; }));
    EXPECT_EQ(detail.state.get().text, "This file is no longer available on GitHub.");
    EXPECT_EQ(library.states[pointer], PointerState::remoteGone);

    library.remoteFailure = std::make_exception_ptr(GitHubError::offline());
    detail.reload();
    ASSERT_TRUE(settle([&] { return detail.state.get().text != "This file is no longer available on GitHub."; }));
    EXPECT_EQ(detail.state.get().text, GitHubError::offline().errorDescription());
}

}
}
