/*
 * Gives the pane tests a DocumentDetail that runs against fakes and a temporary folder. PaneTest
 * owns the store, clock, pool, library and reader; makePane() wires them into the pane's
 * environment, and addFile() supplies documents to select. The fakes answer from public fields
 * that a test sets beforehand and append what they were asked to public lists that it reads
 * afterwards. Work finishes only while the main loop runs, so a test calls settle() or one of its
 * relatives between asking and checking.
 */
#pragma once

#include "FakeSourceEditor.h"

#include <DocumentView/DocumentDetail.h>
#include <DocumentView/DocumentLibrary.h>
#include <DocumentView/DocumentReader.h>
#include <DocumentView/ReaderSession.h>

#include <EditorKit/EditorSession.h>
#include <EditorKit/SourceEditing.h>
#include <EditorKit/Utf16.h>
#include <FileAccessKit/ScopeManager.h>
#include <FileCommands/MissingVolume.h>
#include <GitHubKit/GitHubError.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKit/WorkerPool.h>
#include <PlatformKitTesting/PoolGate.h>
#include <PlatformKitTesting/TemporaryFolder.h>
#include <ProjectKit/LocalProjectStore.h>
#include <RenderKit/LineDiff.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace ostrel::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The application model's slice over a real library store; what the pane asks is recorded.
class FakeLibrary final : public DocumentLibrary {
public:
    explicit FakeLibrary(std::shared_ptr<LocalProjectStore> store)
        : m_store(std::move(store))
    {
    }

    ProjectStore& store() override { return *m_store; }
    std::optional<PointerState> state(const Uuid& pointer) override
    {
        // This local hides the member of the same name, which holds the search suggestions. A
        // pointer without an entry has no state, which differs from having a default one.
        auto found = states.find(pointer);
        return found == states.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::string> path(const Uuid& pointer) override
    {
        auto found = paths.find(pointer);
        return found == paths.end() ? std::nullopt : std::optional(found->second);
    }
    // Indexing adds an empty list for an unknown pointer, so no suggestions is the default answer.
    std::vector<SearchMatch> suggestions(const Uuid& pointer) override { return found[pointer]; }
    void recordRead(const Uuid& pointer, const ContentDigest& content) override
    {
        reads.push_back(pointer);
        // Kept in step with `reads`: the same index in both lists belongs to the same call.
        readContents.push_back(content);
    }
    void noteOpened(const Uuid& pointer) override { opened.push_back(pointer); }
    void reconcile(const std::set<Uuid>& pointers) override { reconciled.push_back(pointers); }
    void recordOpened(const Uuid& pointer, std::string data, const fs::path&) override
    {
        history.push_back({ pointer, std::move(data) });
    }
    void finishSession(const Uuid& pointer) override { finished.push_back(pointer); }
    void finishAllSessions() override { ++finishedAll; }
    Task<Fetched<std::string>> fetchRemote(RepoFile) override
    {
        // Counted before the failure is thrown, so failed attempts show in the count as well.
        ++fetches;
        if (remoteFailure)
            std::rethrow_exception(remoteFailure);
        co_return remote;
    }
    Task<std::optional<AssetData>> remoteImage(std::string source, RepoFile) override
    {
        // A single image name is known; any other source is answered as not found.
        if (source != "pic.png")
            co_return std::nullopt;
        co_return AssetData { "PNG", "image/png" };
    }
    FileLocation remoteLocation(const RepoFile& file, const Uuid& pointer) override
    {
        return FileLocation::forRemote(file, pointer, "github.com");
    }
    void recordRemoteRead(const Uuid& pointer, const ContentDigest&, const std::optional<std::string>& sha) override
    {
        remoteReads.push_back({ pointer, sha });
    }
    // Writes the map that state() reads, so a state the pane sets is what it gets back when it
    // asks again.
    void setRemoteState(PointerState state, const Uuid& pointer) override { states[pointer] = state; }
    void removeFromLibrary(const std::set<Uuid>& pointers) override { removed.push_back(pointers); }
    std::optional<std::string> relink(const Uuid& pointer, const fs::path& url) override
    {
        // Passes the new place to the store but leaves `paths` alone and tells no listener. A test
        // that wants path() to follow calls movePath().
        m_store->relink(pointer, url);
        return std::nullopt;
    }
    // True the first time a pointer is sent and false when it is already on the desk, since the
    // set refuses a duplicate.
    Task<bool> sendToDesk(std::shared_ptr<EditorSession> session) override { co_return desks.insert(session->pointerID()).second; }
    std::optional<Uuid> deskRequest() override { return request; }
    void setDeskRequest(std::optional<Uuid> pointer) override { request = pointer; }
    std::optional<Uuid> openGitHubFile(const RepoFile& file) override
    {
        gitHubOpened.push_back(file);
        // The request is already recorded here, so a test can see what was asked even when the
        // library refuses it.
        if (!registersGitHubFiles)
            return std::nullopt;
        return m_store->registerRemoteFile(file);
    }
    void recordSave(const Uuid& pointer, std::string data, const fs::path&, bool isExplicit) override
    {
        saves.push_back({ pointer, std::move(data), isExplicit });
    }
    std::vector<ProjectSummary> projects() override { return projectList; }
    void addToProject(const Uuid& pointer, const Uuid& project) override { added.push_back({ pointer, project }); }
    std::optional<Uuid> createProject(const std::string& name) override
    {
        created.push_back(name);
        if (!createsProjects)
            return std::nullopt;
        ProjectSummary summary;
        summary.id = Uuid::random();
        summary.name = name;
        // The new project joins the list, so projects() includes it from then on. With
        // `createsProjects` off, only the asked name is kept.
        projectList.push_back(summary);
        return summary.id;
    }
    void addFile(const fs::path& url, const Uuid& project) override { addedFiles.push_back({ url, project }); }
    Subscription observePaths(std::function<void()> listener) override
    {
        // Listeners learn that some path was written, not which one; they ask path() again for the
        // pointers they care about.
        return m_pathWrites.observe([listener = std::move(listener)](const int&) { listener(); });
    }
    // What the model does when a file command or a reconcile pass moved a file.
    void movePath(const Uuid& pointer, const fs::path& url)
    {
        // The map is written before the counter, so a listener that calls path() from its
        // notification already gets the new place.
        paths[pointer] = url.string();
        m_pathWrites.set(m_pathWrites.get() + 1);
    }

    std::map<Uuid, PointerState> states;
    std::map<Uuid, std::string> paths;
    std::map<Uuid, std::vector<SearchMatch>> found;
    std::vector<Uuid> reads;
    std::vector<ContentDigest> readContents;
    std::vector<Uuid> opened;
    std::vector<std::set<Uuid>> reconciled;
    std::vector<std::pair<Uuid, std::string>> history;
    std::vector<Uuid> finished;
    int finishedAll = 0;
    Fetched<std::string> remote;
    std::exception_ptr remoteFailure;
    int fetches = 0;
    std::vector<std::pair<Uuid, std::optional<std::string>>> remoteReads;
    std::vector<std::set<Uuid>> removed;
    std::set<Uuid> desks;
    std::optional<Uuid> request;
    std::vector<RepoFile> gitHubOpened;
    bool registersGitHubFiles = true;
    struct Save {
        Uuid pointer;
        std::string data;
        bool isExplicit = false;
    };
    std::vector<Save> saves;
    std::vector<ProjectSummary> projectList;
    std::vector<std::pair<Uuid, Uuid>> added;
    std::vector<std::string> created;
    bool createsProjects = true;
    std::vector<std::pair<fs::path, Uuid>> addedFiles;

private:
    std::shared_ptr<LocalProjectStore> m_store;
    Observable<int> m_pathWrites { 0 };
};

// A reader that diffs like the real one and marks one section per changed range.
class FakeReader final : public DocumentReader {
public:
    Task<std::optional<LineDiffResult>> present(ReaderDocument document, std::optional<ReaderAnchor>) override
    {
        presented.push_back(document);
        std::optional<LineDiffResult> result;
        // A diff needs an earlier text of the same document. The first presentation, or a switch
        // to another identity, gives no result.
        if (m_shown && m_shown->identity == document.identity)
            result = LineDiff::compare(m_shown->markdown, document.markdown);
        // Replaced only after the comparison, which still needs the old text.
        m_shown = document;
        co_return result;
    }
    Task<int> markChanges(std::vector<std::pair<int, int>> ranges) override
    {
        marks.push_back(ranges);
        // One mark for each range, so three ranges are answered with 3.
        co_return static_cast<int>(ranges.size());
    }
    Task<void> clearChanges() override
    {
        ++clears;
        co_return;
    }
    void setLocalImageAccess(LocalImageAccess access) override { imageAccess = std::move(access); }
    void setDocumentImageLoader(ImageLoader loader) override { imageLoader = std::move(loader); }
    Task<void> scroll(ReaderAnchor anchor) override
    {
        // Noted on arrival, while `scrollsEnded` grows only at the end. More entries here than
        // ended scrolls means one is still under way.
        scrolls.push_back(anchor);
        // A page busy drawing takes a while to get there.
        if (scrollClock)
            co_await sleepFor(*scrollClock, scrollTakes);
        ++scrollsEnded;
    }
    Task<void> untilDrawn() override
    {
        // The page draws the place a while after the scroll set it.
        if (scrollClock && drawTakes > Duration {})
            co_await sleepFor(*scrollClock, drawTakes);
        ++draws;
    }
    Task<void> reloadLocalImages() override
    {
        ++imageReloads;
        co_return;
    }
    Task<FindResult> find(std::string query) override
    {
        finds.push_back(query);
        co_return findAnswer;
    }
    Task<FindResult> findNext() override
    {
        ++steps;
        // Steps on from `findAnswer` and wraps: with 3 matches, index 2 leads to 0. With no
        // matches the divisor becomes 1, so the index is 0 and nothing divides by zero.
        // `findAnswer` itself stays as set, so a second call gives the same index again.
        co_return FindResult { findAnswer.count, (findAnswer.index + 1) % std::max(findAnswer.count, 1) };
    }
    Task<void> clearFind() override
    {
        ++findClears;
        co_return;
    }

    // A page that failed stays so until it is tried again.
    bool pageFailed() const override { return failed; }
    // Retrying a page that has not failed changes nothing and is not counted.
    void retryPage() override
    {
        if (!failed)
            return;
        failed = false;
        ++retries;
    }

    // What the pane shows in the loaded state, as the composition would hand it over.
    void show(const ReaderDocument& document) { m_shown = document; }

    std::vector<ReaderDocument> presented;
    std::vector<std::vector<std::pair<int, int>>> marks;
    int clears = 0;
    LocalImageAccess imageAccess;
    ImageLoader imageLoader;
    std::vector<ReaderAnchor> scrolls;
    int scrollsEnded = 0;
    // Given a clock, each scroll takes `scrollTakes` on it.
    Clock* scrollClock = nullptr;
    Duration scrollTakes {};
    // With that clock, drawing what a scroll set takes `drawTakes`.
    Duration drawTakes {};
    int draws = 0;
    int imageReloads = 0;
    std::vector<std::string> finds;
    FindResult findAnswer;
    int steps = 0;
    int findClears = 0;
    bool failed = false;
    int retries = 0;

private:
    std::optional<ReaderDocument> m_shown;
};


// A rich-text editor page without a page: it records the commands it is given and keeps its
// selection at once, through the main loop.
class FakeRichEditor final : public RichTextEditing {
public:
    void setDocumentURL(const fs::path&) override { }
    void setOnEdit(std::function<void()>) override { }
    void load(const std::string& markdown) override { page = markdown; }
    void requestMarkdown(std::function<void(std::optional<std::string>)> reply) override
    {
        // The text is copied when asked for, so a load() before the reply does not change the
        // answer. The reply comes from a later turn of the main loop and is dropped if the editor
        // has gone by then.
        MainLoop::post([alive = std::weak_ptr<int>(m_alive), reply = std::move(reply), answer = page] {
            if (alive.lock())
                reply(answer);
        });
    }
    void requestMarkdownAfterKeys(std::function<void(std::optional<std::string>)> reply) override
    {
        // There are no keystrokes to wait for here, so this is the plain request.
        requestMarkdown(std::move(reply));
    }
    void perform(const std::string& name, const std::string& argumentsJSON) override
    {
        commands.push_back(name + " " + argumentsJSON);
    }
    void requestCaret(std::function<void(std::optional<std::size_t>)> reply) override
    {
        MainLoop::post([alive = std::weak_ptr<int>(m_alive), reply = std::move(reply)] {
            if (alive.lock())
                reply(std::nullopt);
        });
    }
    void requestTopLine(std::function<void(std::optional<std::size_t>)> reply) override
    {
        MainLoop::post([alive = std::weak_ptr<int>(m_alive), reply = std::move(reply), answer = topLine] {
            if (alive.lock())
                reply(answer);
        });
    }
    void rememberSelection(std::function<void()> done) override
    {
        // Counted at once, while `done` is called only when the main loop gets to it.
        ++selectionsKept;
        MainLoop::post([alive = std::weak_ptr<int>(m_alive), done = std::move(done)] {
            if (alive.lock())
                done();
        });
    }

    std::string page;
    // The line the page tells as the one at its top; none when it cannot tell.
    std::optional<std::size_t> topLine;
    std::vector<std::string> commands;
    int selectionsKept = 0;

private:
    // Owned by the editor alone; the posted replies hold weak references. Destroying the editor
    // makes their lock() fail, so no callback runs on its behalf afterwards.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// A pane over a real store with documents in a temporary library folder.
class PaneTest : public ::testing::Test {
protected:
    PaneTest()
    {
        fs::create_directories(root);
        store->addRoot(root);
    }
    ~PaneTest() override
    {
        // The pane goes first, then what it left in the main loop runs while the library, clock
        // and pool it may refer to still exist.
        pane.reset();
        MainLoop::runPending();
    }

    Uuid addFile(const std::string& name, std::string_view contents)
    {
        write(name, contents);
        auto pointer = store->pointerID(root / name);
        // The fake library answers path() from its own map, so the store knowing the file is not
        // enough.
        library.paths[pointer] = (root / name).string();
        return pointer;
    }
    void write(const std::string& name, std::string_view contents)
    {
        // The stream is a temporary, so the file is flushed and closed when the statement ends.
        // Binary mode keeps line ends as given, and an existing file is replaced. Called alone,
        // this changes a document on disk behind the pane's back.
        std::ofstream(root / name, std::ios::binary | std::ios::trunc) << contents;
    }

    // The environment holds pointers into the fixture, so the pane must not outlive it. A second
    // call builds the new pane before the assignment destroys the old one.
    DocumentDetail& makePane()
    {
        DocumentDetail::Environment environment;
        environment.library = &library;
        environment.session = &session;
        environment.settings = &settings;
        environment.clock = &clock;
        environment.pool = &pool;
        environment.openEditor = [this](FileLocation location, EditorFont font, double size, bool autosave, SharedText shown) {
            EditorSession::Environment editing;
            editing.clock = &clock;
            editing.pool = &pool;
            editing.scopes = &scopes;
            editing.makeSourceEditor = [this](const std::string& text, EditorFont, double) {
                auto made = std::make_unique<FakeSourceEditor>(text);
                // A plain pointer for the test to look at; the editor belongs to whoever receives
                // the unique_ptr, so it is valid only as long as that owner keeps it.
                editors.push_back(made.get());
                return made;
            };
            // Read when a session is opened, not when the pane is made, so a test can still set
            // the flag after makePane() but before editing starts.
            if (makesRichEditors) {
                editing.makeRichEditor = [this](const ReaderAppearance&) {
                    auto made = std::make_unique<FakeRichEditor>();
                    richEditors.push_back(made.get());
                    return made;
                };
            }
            ++editorsOpened;
            return EditorSession::open(std::move(location), font, size, autosave, std::move(editing), shown.shared());
        };
        environment.isOnMissingVolume = [](const std::string& path) { return isOnMissingVolume(path); };
        environment.focusEditor = [this](EditorSession& session) {
            // Noted as it is at the moment of the call; a later switch between the two surfaces
            // does not change the entry.
            keyboardGiven.push_back(session.showsRich().get() ? "rich" : "source");
        };
        environment.navigate = [this](const Uuid& id) { navigated.push_back(id); };
        environment.homeID = homeID;
        environment.openURL = [this](const std::string& uri) { openedURLs.push_back(uri); };
        pane = std::make_unique<DocumentDetail>(std::move(environment));
        return *pane;
    }

    // Lets the main loop and the workers run, without moving the clock, until `done` holds.
    bool settle(const std::function<bool()>& done) { return clock.runUntil(done, 0s); }
    bool settleLoaded(const Uuid& pointer)
    {
        // The pointer is compared as well, because a document selected earlier may still be the
        // loaded one. The location is looked at only once the state is loaded.
        return settle([&] { return pane->state.get().isLoaded() && pane->state.get().location.pointerID == pointer; });
    }
    void idle()
    {
        // The condition never holds, so the rounds do not stop early. This suits tests that expect
        // nothing further to happen and so have no event to wait for.
        for (int round = 0; round < 5; ++round) {
            MainLoop::runPending();
            clock.runUntil([] { return false; }, 0s, 20ms);
        }
    }
    // Drives a task to its end and hands back its value. As settle() does not move the clock, this
    // is for tasks that finish without waiting for time to pass.
    template<class T>
    T run(Task<T> task)
    {
        std::optional<Outcome<T>> outcome;
        startDetached(std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
        EXPECT_TRUE(settle([&] { return outcome.has_value(); }));
        return std::move(*outcome).value();
    }

    // The order of these members counts: root is built from folder, settings from clock, library
    // from store and session from reader. Destruction runs the other way, so each goes before what
    // it was built from.
    TemporaryFolder folder;
    fs::path root = folder / "library";
    VirtualClock clock;
    Settings settings { clock, folder / "settings.ini" };
    WorkerPool pool { 1 };
    ScopeManager scopes { 8, [](const fs::path&) { return true; }, [](const fs::path&) { } };
    // The library data stays in memory; only the documents and the settings file use the temporary
    // folder.
    std::shared_ptr<LocalProjectStore> store = LocalProjectStore::open(/*inMemory=*/true);
    FakeLibrary library { store };
    FakeReader reader;
    ReaderSession session { reader };
    Uuid homeID = Uuid::random();
    std::vector<Uuid> navigated;
    std::vector<std::string> openedURLs;
    std::vector<FakeSourceEditor*> editors;
    // Sessions get a rich-text page only when a test asks for one; otherwise Edit shows the source.
    bool makesRichEditors = false;
    std::vector<FakeRichEditor*> richEditors;
    int editorsOpened = 0;
    // The editor surfaces given the keyboard, in order.
    std::vector<std::string> keyboardGiven;
    std::unique_ptr<DocumentDetail> pane;
};

}
