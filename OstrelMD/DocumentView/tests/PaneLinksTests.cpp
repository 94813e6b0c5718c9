/*
 * Drives a document pane through its public calls and checks what comes out: links sent to the
 * web, the library, an access request or nowhere, banners, picker results, version naming, project
 * menus and editor saves. The fixture opens a document and waits for its load, and the tests then
 * hand the pane an event or request and read its observable state or what the library, store and
 * reader recorded. Many effects arrive later through the main loop, so the tests settle before
 * checking those. The last two tests need no pane and check where a file panel opens when folders
 * refuse to be listed.
 */
#include "DocumentViewTestSupport.h"

#include <AppModel/AppModel.h>
#include <DocumentView/OutlineRows.h>
#include <DocumentView/PickerSetup.h>
#include <FileCommands/MenuPayloads.h>
#include <Focus/FocusedValues.h>

namespace ostrel {
namespace {

using namespace testing;
using Mode = WindowState::Mode;
using PickKind = DocumentDetail::PickRequest::Kind;

// Builds the pane lazily, so a test may set up files, the library or a pane of its own before the
// first document is opened.
class PaneLinksTest : public PaneTest {
protected:
    // Adds the file, selects it and returns once it has loaded, so callers may read the pane's
    // state at once. A pane that already exists is kept, which lets the version naming test use
    // its own hooks. The load is checked with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    Uuid open(const std::string& name, std::string_view contents)
    {
        auto pointer = addFile(name, contents);
        if (!pane)
            makePane();
        pane->select(pointer);
        EXPECT_TRUE(settleLoaded(pointer));
        return pointer;
    }
    // The location of whatever the pane shows at the moment of the call; reader events are passed
    // with it, so take it after the load.
    FileLocation loaded() const { return pane->state.get().location; }
};

TEST_F(PaneLinksTest, LinksGoToTheWebToLibraryDocumentsToAnAccessRequestOrNowhere)
{
    // The targets exist on disk before any link is followed, so a link that leads nowhere does so
    // for what it is and not because its file is missing: picture.png is there and still opens
    // nothing.
    fs::create_directories(root / "notes");
    write("notes/b.md", "B");
    write("picture.png", "PNG");
    fs::create_directories(folder / "outside");
    std::ofstream(folder / "outside" / "c.md") << "C";
    open("a.md", "A");

    // One link and the single outcome it may have; expected holds the URL for web, the absolute
    // path for navigate and access, and stays empty for nothing.
    struct Case {
        const char* link;
        enum class Result { web, navigate, access, nothing } result;
        std::string expected;
    };
    using R = Case::Result;
    // Relative links resolve against the folder of a.md: "../outside/c.md" climbs out of root, so
    // it asks for access instead of navigating. Blanks around a link, its query and its fragment
    // are dropped, so " notes/b.md?x=1 " reaches notes/b.md. The scheme is matched in either case
    // but the URL is passed on as written, and "100%.md" leads nowhere because its percent sign
    // starts no valid escape.
    const Case cases[] = {
        { "https://example.org/x", R::web, "https://example.org/x" },
        { "HTTPS://example.org", R::web, "HTTPS://example.org" },
        { "mailto:someone@example.org", R::web, "mailto:someone@example.org" },
        { "notes/b.md#part", R::navigate, (root / "notes" / "b.md").string() },
        { " notes/b.md?x=1 ", R::navigate, (root / "notes" / "b.md").string() },
        { "../outside/c.md", R::access, (folder / "outside" / "c.md").string() },
        { "picture.png", R::nothing, "" },
        { "/abs/a.md", R::nothing, "" },
        { "ftp://example.org/a.md", R::nothing, "" },
        { "100%.md", R::nothing, "" },
        { "#part", R::nothing, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // The cases share one pane, so what an earlier link left behind is cleared before the next
        // one.
        openedURLs.clear();
        navigated.clear();
        pane->accessRequest.set(std::nullopt);
        pane->handleReaderEvent(ReaderEvent { ReaderEvent::Link { c.link } }, loaded());
        // The three outcomes are checked for every case, so a link that both navigates and opens
        // the browser would fail.
        EXPECT_EQ(openedURLs, c.result == R::web ? std::vector<std::string> { c.expected } : std::vector<std::string> {});
        if (c.result == R::navigate) {
            ASSERT_EQ(navigated.size(), 1u);
            EXPECT_EQ(navigated[0], store->pointerID(c.expected));
        } else {
            EXPECT_TRUE(navigated.empty());
        }
        EXPECT_EQ(pane->accessRequest.get(),
            c.result == R::access ? std::optional<fs::path>(c.expected) : std::optional<fs::path>());
    }
}

TEST_F(PaneLinksTest, LinksInAGitHubDocumentStayInTheRepositoryOrOpenItsPages)
{
    // Links resolve against docs/guide, the folder of this path: "../setup.md" becomes
    // docs/setup.md and "shot.png" stays beside intro.md.
    RepoFile file { "octo", "notes", "main", "docs/guide/intro.md", std::nullopt, std::nullopt };
    makePane();
    // Nothing is opened in the pane here; follow works from the location it is given.
    auto location = library.remoteLocation(file, Uuid::random());

    // A bare fragment and an unsupported scheme must touch neither the browser nor the library.
    pane->follow("#usage", location);
    pane->follow("ftp://example.org/x", location);
    EXPECT_TRUE(openedURLs.empty());
    EXPECT_TRUE(library.gitHubOpened.empty());

    pane->follow("mailto:a@example.org", location);
    EXPECT_EQ(openedURLs, std::vector<std::string> { "mailto:a@example.org" });

    // A markdown target in the repository is registered with the library first and then navigated
    // to, so both records grow by one.
    pane->follow("../setup.md", location);
    ASSERT_EQ(library.gitHubOpened.size(), 1u);
    EXPECT_EQ(library.gitHubOpened[0].path, "docs/setup.md");
    ASSERT_EQ(navigated.size(), 1u);

    openedURLs.clear();
    // A file that is not markdown goes to the browser as its page, without a navigation.
    pane->follow("shot.png", location);
    ASSERT_EQ(openedURLs.size(), 1u);
    // The random ID does not matter: the comparison is of the URL alone, which comes from the
    // repository file.
    EXPECT_EQ(openedURLs[0], library.remoteLocation(*file.resolving("shot.png"), Uuid::random()).url.string());

    // A markdown file that cannot be registered opens its page too.
    library.registersGitHubFiles = false;
    openedURLs.clear();
    pane->follow("other.md", location);
    EXPECT_EQ(openedURLs.size(), 1u);
    // Still the one navigation from setup.md: the refused registration added none.
    EXPECT_EQ(navigated.size(), 1u);
}

TEST_F(PaneLinksTest, ReaderEventsKeepThePositionAndRaiseTheImagesBanner)
{
    auto a = open("a.md", "# One\n\ntext\n\n## Two\n");
    auto location = loaded();
    pane->handleReaderEvent(ReaderEvent { ReaderEvent::Outline { { { 1, "One", "one", 0 }, { 2, "Two", "two", 4 },
                                             { 5, "Deep", "deep", 5 } } } },
        location);
    // Three headings go in and two are kept: the one at level 5 is left out of the outline. Before
    // any anchor arrives, the first heading is the current one.
    EXPECT_EQ(session.headings.get().size(), 2u);
    EXPECT_EQ(session.currentHeadingID.get(), "one");

    pane->handleReaderEvent(ReaderEvent { ReaderEvent::Anchor { { 4, 0.5 }, a.toString() } }, location);
    EXPECT_EQ(store->readingPosition(a), (ReadingPosition { 4, 0.5 }));
    EXPECT_EQ(session.currentHeadingID.get(), "two");
    // The page still showing the document before, or naming none, moves neither the place nor
    // the outline: the place would be that one's.
    for (const auto& shown : { std::optional<std::string>(Uuid::random().toString()), std::optional<std::string>() }) {
        SCOPED_TRACE(shown.value_or("no document"));
        pane->handleReaderEvent(ReaderEvent { ReaderEvent::Anchor { { 0, 0 }, shown } }, location);
        EXPECT_EQ(store->readingPosition(a), (ReadingPosition { 4, 0.5 }));
        EXPECT_EQ(session.currentHeadingID.get(), "two");
    }
    // Read mode: no coupling, the editor is not moved.
    EXPECT_FALSE(pane->sync().isEnabled);
    // A heading chosen in the outline is the person's own move of the reader: the editor they
    // acted in last follows the reader's place again.
    pane->sync().editorActed();
    // Makes sure the editor really leads before the heading is chosen; otherwise the check after
    // it would pass without proving anything. The lead is tracked even though the coupling is off
    // in read mode.
    ASSERT_TRUE(pane->sync().editorLeads());
    chooseHeading(session, std::string("one"), nullptr);
    EXPECT_FALSE(pane->sync().editorLeads());

    // The banner showing when images are blocked, and the one that must show afterwards.
    struct Case {
        std::optional<Banner> before;
        std::optional<Banner> after;
    };
    // The images banner takes the place of no banner, of a moved file and of a cached copy. It
    // must not hide the banners for an update, a conflict, a change on disk or the Trash.
    const Case cases[] = {
        { std::nullopt, Banner::localImages() },
        { Banner::moved("/old/a.md"), Banner::localImages() },
        { Banner::cachedCopy(), Banner::localImages() },
        { Banner::updated(2), Banner::updated(2) },
        { Banner::conflict(), Banner::conflict() },
        { Banner::changedOnDisk(), Banner::changedOnDisk() },
        { Banner::inTrash(), Banner::inTrash() },
    };
    for (const auto& c : cases) {
        session.banner().set(c.before);
        pane->handleReaderEvent(ReaderEvent { ReaderEvent::LocalImagesBlocked {} }, location);
        EXPECT_EQ(session.banner().get(), c.after);
    }
}

TEST_F(PaneLinksTest, ThePickerGrantsOpensAndRelinks)
{
    auto a = open("a.md", "A");
    // The reader has to be showing the document for the image reload further down to be counted.
    reader.show(pane->state.get().document);
    auto outside = folder / "outside";
    fs::create_directories(outside / "sub");
    std::ofstream(outside / "sub" / "c.md") << "C";
    std::ofstream(outside / "d.md") << "D";
    fs::create_directories(folder / "unrelated");

    // A folder beside the file is granted but opens nothing.
    pane->picked({ PickKind::access, outside / "sub" / "c.md", {} }, { folder / "unrelated" });
    // The grant covers paths below the folder whether or not they exist: x.md was never written.
    EXPECT_TRUE(store->hasGrant(folder / "unrelated" / "x.md"));
    EXPECT_TRUE(navigated.empty());
    // A folder above it, chosen without a trailing slash, opens it.
    pane->picked({ PickKind::access, outside / "sub" / "c.md", {} }, { outside });
    // The folder chosen lies two levels above c.md, so any ancestor of the wanted file will do,
    // not just its parent.
    ASSERT_EQ(navigated.size(), 1u);
    EXPECT_EQ(navigated[0], store->pointerID(outside / "sub" / "c.md"));

    // The file itself.
    auto single = folder / "single.md";
    std::ofstream(single) << "S";
    pane->picked({ PickKind::access, single, {} }, { single });
    EXPECT_EQ(navigated.back(), store->pointerID(single));

    // Images: the banner goes and the page asks again.
    session.banner().set(Banner::localImages());
    fs::create_directories(folder / "images");
    pane->picked({ PickKind::imageFolder, folder / "images", {} }, { folder / "images" });
    EXPECT_EQ(session.banner().get(), std::nullopt);
    // The reload reaches the reader later through the main loop, so it is waited for; exactly one
    // is expected.
    ASSERT_TRUE(settle([&] { return reader.imageReloads == 1; }));

    // Relinking to a folder changes nothing; to a file it relinks and reloads.
    auto moved = folder / "moved.md";
    std::ofstream(moved) << "moved";
    pane->picked({ PickKind::relink, {}, a }, { folder / "images" });
    // The refused relink must leave the stored location as it was, which the next relink then
    // starts from.
    EXPECT_EQ(library.store().location(a).url, root / "a.md");
    // Asked from the Trash banner while the library still counts the file in the Trash (its check
    // of the new place has not run yet): the banner goes with the file all the same.
    library.states[a] = PointerState::inTrash;
    session.raise(Banner::inTrash());
    pane->picked({ PickKind::relink, {}, a }, { moved });
    EXPECT_EQ(library.store().location(a).url, moved);
    // The relink itself is immediate, but the new contents come with a load that has to be waited
    // for.
    ASSERT_TRUE(settle([&] { return pane->state.get().document.markdown == "moved"; }));
    const auto* banner = session.currentBanner();
    // Another banner, or none, is fine here; what must not remain is the one for the Trash.
    EXPECT_FALSE(banner && banner->kind == Banner::Kind::inTrash);

    // Cancelling picks nothing.
    auto before = navigated.size();
    pane->picked({ PickKind::access, single, {} }, {});
    EXPECT_EQ(navigated.size(), before);
}

TEST_F(PaneLinksTest, TheVersionFlowsOpenOnlyForALoadedLocalDocument)
{
    makePane();
    // With no document loaded both calls must do nothing, rather than open a view with no file
    // behind it.
    pane->openHistory();
    pane->startNamingVersion();
    EXPECT_FALSE(pane->historyShown.get());
    EXPECT_FALSE(pane->namingCurrent.get());

    open("a.md", "A");
    // Info is shown first to prove that opening the history closes it.
    pane->infoShown.set(true);
    pane->openHistory();
    EXPECT_TRUE(pane->historyShown.get());
    EXPECT_FALSE(pane->infoShown.get());
    // A leftover name, so the check below shows that naming starts from an empty field each time.
    pane->currentVersionName = "old name";
    pane->startNamingVersion();
    EXPECT_TRUE(pane->namingCurrent.get());
    EXPECT_EQ(pane->currentVersionName, "");
}

TEST_F(PaneLinksTest, NamingAVersionTrimsTheNameAndReportsFailures)
{
    std::vector<std::string> named;
    // Captured by reference in the hook below, so flipping it changes what the next save meets
    // without building another pane.
    bool fails = false;
    makePane();
    auto& environmentNames = named;
    // The pane is rebuilt with version hooks.
    pane.reset();
    // The version hooks are given to the constructor through the environment, so they must be in
    // place before the pane is made.
    DocumentDetail::Environment environment;
    environment.library = &library;
    environment.session = &session;
    environment.settings = &settings;
    environment.clock = &clock;
    environment.pool = &pool;
    // Throwing inside a coroutine stores the error in the task, so the pane meets it when it
    // awaits the hook, as it would a real failure.
    environment.nameVersion = [&](std::string name, FileLocation) -> Task<void> {
        if (fails)
            throw AppModel::RestoreError(AppModel::RestoreError::Code::noHistory);
        environmentNames.push_back(name);
        co_return;
    };
    // The co_return is never reached, but it makes the lambda a coroutine: without it the error
    // would be thrown straight from the call instead of through the task.
    environment.restoreVersion = [&](FileVersion, FileLocation) -> Task<void> {
        throw AppModel::RestoreError(AppModel::RestoreError::Code::changed);
        co_return;
    };
    pane = std::make_unique<DocumentDetail>(std::move(environment));
    // The pane exists by now, so open uses it and its hooks instead of making the default one.
    open("a.md", "A");

    // A name of blanks keeps nothing, and says so.
    pane->currentVersionName = " \n ";
    // The blank name never reaches the hook: the list stays empty and the message comes from the
    // pane itself.
    run(pane->saveVersionName());
    EXPECT_TRUE(named.empty());
    EXPECT_EQ(pane->nameFailure.get(), "No version was kept, because it had no name.");
    pane->nameFailure.set(std::nullopt);

    pane->currentVersionName = "  Draft 1\n";
    run(pane->saveVersionName());
    EXPECT_EQ(named, std::vector<std::string> { "Draft 1" });

    fails = true;
    // No name is set again: the save that succeeded left it in place, and a blank one would have
    // given the other message.
    run(pane->saveVersionName());
    EXPECT_EQ(pane->nameFailure.get(), "The version could not be named.");

    // Restoring hands its message back as the result, where naming puts it in nameFailure.
    EXPECT_EQ(run(pane->restore(FileVersion {}, loaded())), "The file changed while restoring. Nothing was written. Try again.");
}

// File › Add to Project waits for the loaded pane's menu: the projects of the library, an add
// for this document, and a new project named after it.
TEST_F(PaneLinksTest, TheLoadedDocumentPublishesItsAddToProjectMenu)
{
    makePane();
    FocusedValues values;
    pane->publish(values);
    EXPECT_FALSE(values.contains(FocusedKey::addToProject));

    ProjectSummary work;
    work.id = Uuid::random();
    work.name = "Work";
    work.icon = "leaf";
    ProjectSummary home;
    home.id = Uuid::random();
    home.name = "Home";
    // Work has an icon and Home is given none, so the menu must carry "leaf" for one and no icon
    // for the other, in the library's order.
    library.projectList = { work, home };
    auto pointer = open("Plan.md", "P");
    // Publishing is repeated by hand after each change of state, since the values reflect the pane
    // as it was at the last call.
    pane->publish(values);
    const auto* menu = values.get<AddToProjectMenu>(FocusedKey::addToProject);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->pointer, pointer);
    EXPECT_EQ(menu->projects, (std::vector<AddToProjectMenu::Project> { { work.id, "Work", "leaf" }, { home.id, "Home", std::nullopt } }));
    // The menu passes just the project; the document comes from the pane that published it.
    menu->add(home.id);
    EXPECT_EQ(library.added, (std::vector<std::pair<Uuid, Uuid>> { { pointer, home.id } }));
    // This creates nothing yet. It raises a request that carries the document and a suggested
    // name, the file name without its extension: Plan.md gives "Plan".
    menu->newProject();
    ASSERT_TRUE(pane->newProject.get());
    EXPECT_EQ(pane->newProject.get()->suggestedName, "Plan");
    EXPECT_EQ(pane->newProject.get()->pointer, pointer);

    // Once the pane shows no document, there is nothing to add.
    pane->select(std::nullopt);
    ASSERT_TRUE(settle([&] { return !pane->state.get().isLoaded(); }));
    pane->publish(values);
    EXPECT_FALSE(values.contains(FocusedKey::addToProject));
}

TEST_F(PaneLinksTest, TheToolbarAddsToProjectsAndOffersTheCopyToAProject)
{
    open("Plan.md", "P");
    ProjectSummary project;
    project.id = Uuid::random();
    project.name = "Work";
    library.projectList = { project };

    pane->addToProject(project.id);
    ASSERT_EQ(library.added.size(), 1u);
    EXPECT_EQ(library.added[0], std::make_pair(loaded().pointerID, project.id));

    pane->requestNewProject();
    ASSERT_TRUE(pane->newProject.get());
    EXPECT_EQ(pane->newProject.get()->suggestedName, "Plan");
    // Creating the project also adds the document that the request carries, which is the second
    // entry in added.
    pane->createProject("Plans", *pane->newProject.get());
    EXPECT_EQ(library.created, std::vector<std::string> { "Plans" });
    EXPECT_EQ(library.added.size(), 2u);
    // When the library refuses to create the project there is nothing to add to, so the count
    // stays at two.
    library.createsProjects = false;
    pane->createProject("Refused", *pane->newProject.get());
    EXPECT_EQ(library.added.size(), 2u);

    // Download a Copy is for GitHub documents with their bytes.
    pane->downloadCopy();
    EXPECT_FALSE(pane->downloadingCopy.get());
    pane->copySaved(folder / "Copy.md");
    EXPECT_EQ(pane->savedCopyMessage(), "Saved as Copy.md. Relative images are not copied.");
    // A saved copy is added by its path, as a new file, and not by the ID of the document shown.
    // The saved copy is then forgotten, so the message falls back to its wording without a file
    // name.
    pane->addCopy(project.id);
    ASSERT_EQ(library.addedFiles.size(), 1u);
    EXPECT_EQ(library.addedFiles[0].first, folder / "Copy.md");
    EXPECT_EQ(pane->savedCopy.get(), std::nullopt);
    EXPECT_EQ(pane->savedCopyMessage(), "Saved as a copy. Relative images are not copied.");
}

TEST_F(PaneLinksTest, EditorPreviewsShowInTheReaderAndSavesGoToTheHistory)
{
    auto a = open("a.md", "A\n");
    reader.show(pane->state.get().document);
    // Split mode brings up the editor a little later and couples its scrolling with the reader's.
    pane->mode.set(Mode::split);
    ASSERT_TRUE(settle([&] { return pane->editor.get() != nullptr; }));
    EXPECT_TRUE(pane->sync().isEnabled);
    // The editor's session, hiding the fixture's member of the same name. It is held past the
    // switch to b.md so that a late preview can still be sent from it.
    auto session = pane->editor.get();

    session->onPreview("A\nmore\n");
    // The preview replaces the text shown while the location stays that of a.md.
    EXPECT_EQ(pane->state.get().document.markdown, "A\nmore\n");
    EXPECT_EQ(pane->state.get().location.pointerID, a);

    // Loading may already have recorded contents as read, so only the entries added after this
    // point are compared.
    const auto readsBefore = library.readContents.size();
    session->onSaved({ "x", sha256Digest(std::string_view("x")) }, true);
    ASSERT_EQ(library.saves.size(), 1u);
    EXPECT_TRUE(library.saves[0].isExplicit);
    EXPECT_EQ(library.saves[0].data, "x");
    // What the user saved counts as read, by autosave too: the library never calls it changed since.
    session->onSaved({ "y", sha256Digest(std::string_view("y")) }, false);
    EXPECT_EQ(std::vector(library.readContents.begin() + readsBefore, library.readContents.end()),
        (std::vector { ContentDigest::of(std::string_view("x")), ContentDigest::of(std::string_view("y")) }));
    EXPECT_EQ(library.reads.back(), a);

    // The editor leads the reader.
    pane->sync().editorDidScroll(7);
    ASSERT_TRUE(settle([&] { return !reader.scrolls.empty(); }));
    EXPECT_EQ(reader.scrolls.back().line, 7);

    // A preview after another document was chosen changes nothing.
    auto b = addFile("b.md", "B\n");
    pane->select(b);
    ASSERT_TRUE(settleLoaded(b));
    // The callback still belongs to a.md; letting it through would put that document's text under
    // b.md.
    session->onPreview("late");
    EXPECT_EQ(pane->state.get().document.markdown, "B\n");
}

TEST_F(PaneLinksTest, ConflictReviewClosesBeforeTheEditorResolves)
{
    // No document is opened, so the review has to close without waiting for an editor to act on
    // the choice.
    makePane();
    pane->review.set(ConflictDiff("a", "b"));
    pane->resolveConflict(DocumentDetail::Resolution::close);
    EXPECT_EQ(pane->review.get(), std::nullopt);
    pane->review.set(ConflictDiff("a", "b"));
    pane->resolveConflict(DocumentDetail::Resolution::keepMine);
    EXPECT_EQ(pane->review.get(), std::nullopt);
}

TEST_F(PaneLinksTest, ThePanelIsSetUpForEachRequest)
{
    open("a.md", "A");
    // Without a pending request there is no panel to set up.
    EXPECT_EQ(pickerSetup(*pane), std::nullopt);

    // Relinking from the Trash banner proposes no start folder; relinking from a folder, below,
    // does.
    pane->relinkTrashed();
    auto relink = pickerSetup(*pane);
    ASSERT_TRUE(relink);
    EXPECT_EQ(relink->acceptLabel, "Relink");
    EXPECT_EQ(relink->message, "Choose the file to relink it.");
    EXPECT_EQ(relink->startFolder, std::nullopt);
    EXPECT_EQ(relink->chooses, PickerSetup::Chooses::file);
    pane->clearPickRequests();

    pane->relinkFromFolder("/srv/notes");
    EXPECT_EQ(pickerSetup(*pane)->startFolder, fs::path("/srv/notes"));
    pane->clearPickRequests();
    // The relink folder outlives the request.
    EXPECT_EQ(pane->relinkFolder.get(), fs::path("/srv/notes"));

    pane->imageFolderRequest.set(fs::path("/docs"));
    auto images = pickerSetup(*pane);
    EXPECT_EQ(images->acceptLabel, "Grant Access");
    EXPECT_EQ(images->message, "Choose the folder that holds this document's images.");
    EXPECT_EQ(images->startFolder, fs::path("/docs"));
    EXPECT_EQ(images->chooses, PickerSetup::Chooses::folder);

    // The image request has not been cleared, yet the setup that follows is the one for access.
    // The panel starts in the folder holding the linked file, and the message names the file.
    pane->grantAccess("/docs/linked/Plan.md");
    auto access = pickerSetup(*pane);
    EXPECT_EQ(access->request.kind, PickKind::access);
    EXPECT_EQ(access->message, "Choose the folder that holds Plan.md, so Ostrel MD can open it and the files beside it.");
    EXPECT_EQ(access->startFolder, fs::path("/docs/linked"));
    EXPECT_EQ(access->acceptLabel, "Grant Access");
    EXPECT_EQ(access->chooses, PickerSetup::Chooses::folder);
    EXPECT_EQ(access->proposed, std::nullopt) << "a folder that does not exist is not climbed out of";
}

// A folder the panel may not list would greet the person with the toolkit's read error: the panel
// opens in the nearest folder above that it may list, with the way down to the asked one selected.
TEST(PanelPlace, OpensAboveFoldersThatRefuseToBeListed)
{
    // A folder asked for, the folders that refuse to be listed, and the place expected: where the
    // panel opens and, if it had to climb, the item to select there.
    struct Case {
        const char* what;
        fs::path folder;
        std::set<fs::path> refused;
        PanelPlace place;
    };
    // The climb remembers the last refused folder as the item to propose. In the third case inner
    // and then sub are refused, so the panel opens in Notes with sub selected. In the last one the
    // climb ends at "/", which has no parent, and opens there although it is refused, with /srv
    // selected.
    const Case cases[] = {
        { "a folder that may be listed", "/home/ann/Notes/sub", {}, { "/home/ann/Notes/sub", std::nullopt } },
        { "the folder itself refused", "/home/ann/Notes/sub", { "/home/ann/Notes/sub" },
            { "/home/ann/Notes", fs::path("/home/ann/Notes/sub") } },
        // A folder inside a refused one cannot be listed either: the item proposed is the refused one.
        { "refused above it", "/home/ann/Notes/sub/inner", { "/home/ann/Notes/sub/inner", "/home/ann/Notes/sub" },
            { "/home/ann/Notes", fs::path("/home/ann/Notes/sub") } },
        { "everything refused", "/srv/a", { "/srv/a", "/srv", "/" }, { "/", fs::path("/srv") } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // The check for refusal is passed in, so these paths need not exist on the machine.
        EXPECT_EQ(panelPlace(test.folder, [&](const fs::path& folder) { return test.refused.contains(folder); }), test.place);
    }
}

TEST(PanelPlace, AFolderWithoutPermissionIsRefusedAndAMissingOneIsNot)
{
    ostrel::testing::TemporaryFolder temporary;
    const auto locked = temporary.path() / "locked";
    fs::create_directories(locked / "inner");
    // Asked before the permissions change, to show that the later refusal comes from them and not
    // from the folder itself.
    EXPECT_FALSE(listingRefused(locked));
    EXPECT_FALSE(listingRefused(temporary.path() / "missing"));
    fs::permissions(locked, fs::perms::none);
    // Gives the permissions back however the test ends, a skip included. Declared after the
    // temporary folder, it is destroyed before it, so the folder can be emptied and removed.
    struct Restore {
        fs::path folder;
        ~Restore() { fs::permissions(folder, fs::perms::owner_all); }
    } restore { locked };
    // The superuser may list a folder whatever its permission bits say, so there would be no
    // refusal to test.
    if (!listingRefused(locked))
        GTEST_SKIP() << "file permissions do not bind this user";
    // The inner folder keeps its own permissions, but it cannot be reached through a parent that
    // denies access.
    EXPECT_TRUE(listingRefused(locked / "inner"));
    // Without a check passed in, the real file system is asked: the climb goes past inner and
    // locked to the temporary folder and proposes locked.
    EXPECT_EQ(panelPlace(locked / "inner"), (PanelPlace { temporary.path(), locked }));
}

}
}
