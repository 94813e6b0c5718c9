/*
 * Drives the writing desk's window against an editor session opened on a temporary notes.md. The
 * fixture opens the session, and a test calls send() to put it at the desk before building a
 * window from the shared environment and the session's pointer ID. Opening, sending and closing
 * are asynchronous, so each is started detached and the virtual clock is run until its callback
 * has set a flag.
 */
#include "ReaderToolsViewTestSupport.h"

#include <DocumentView/WritingDeskWindow.h>

#include <EditorKit/SourceTextController.h>
#include <FileAccessKit/ScopeManager.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/WorkerPool.h>
#include <PlatformKitTesting/TemporaryFolder.h>
#include <ProjectKit/FileLocation.h>

#include <fstream>

namespace ostrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class WritingDeskWindowTest : public ::testing::Test {
protected:
    WritingDeskWindowTest()
    {
        std::ofstream(folder / "notes.md") << "# Notes\n";
        FileLocation location;
        location.pointerID = Uuid::random();
        location.url = folder / "notes.md";
        location.scopeURL = folder.path();
        EditorSession::Environment editing;
        editing.clock = &clock;
        editing.pool = &pool;
        editing.scopes = &scopes;
        editing.makeSourceEditor = [this](const std::string& text, EditorFont font, double size) {
            return std::make_unique<SourceTextController>(text, font, size, clock);
        };
        startDetached(EditorSession::open(location, EditorFont {}, 14, /*autosave=*/true, std::move(editing)),
            [this](Outcome<std::shared_ptr<EditorSession>> outcome) { session = outcome.value(); });
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function, which a
        // constructor does not allow.
        EXPECT_TRUE(clock.runUntil([&] { return session != nullptr; }, 0s));
        environment.desks = &desks;
        environment.settings = &settings;
        environment.clock = &clock;
    }
    // The wait keeps `closed`, captured by reference, alive for the callback, and lets the close
    // finish while the clock, pool and scopes still exist.
    ~WritingDeskWindowTest() override
    {
        bool closed = false;
        startDetached(session->close(), [&](Outcome<void>) { closed = true; });
        clock.runUntil([&] { return closed; }, 0s);
    }
    void send()
    {
        bool sent = false;
        // A send that completes with false leaves `sent` false, so it fails the wait below too.
        startDetached(desks.sendToDesk(session), [&](Outcome<bool> outcome) { sent = outcome.value(); });
        ASSERT_TRUE(clock.runUntil([&] { return sent; }, 0s));
    }

    // Declaration order matters: `settings` is built from `clock` and `folder`, and reverse
    // destruction drops the session before the pool, scopes and clock it was given.
    Toolkit toolkit;
    TemporaryFolder folder;
    VirtualClock clock;
    WorkerPool pool { 1 };
    ScopeManager scopes { 8, [](const fs::path&) { return true; }, [](const fs::path&) { } };
    Settings settings { clock, folder / "settings.ini" };
    WritingDesks desks;
    std::shared_ptr<EditorSession> session;
    WritingDeskView::Environment environment;
};

TEST_F(WritingDeskWindowTest, TypingAtTheDeskThenClosingReturnsTheTextAndTheWindowIsGone)
{
    settings.setBool("desk.fullScreen", false);
    send();
    WritingDeskWindow window(nullptr, environment, session->pointerID());
    window.present();
    ToolWindow::settle();
    EXPECT_STREQ(gtk_window_get_title(window.window()), "notes");
    EXPECT_FALSE(gtk_window_is_fullscreen(window.window()));
    // The text goes in through the window's own controller; the check on the session's controller
    // below proves that closing carried it back.
    window.view()->controller()->setText("# Notes\n\nTyped.\n", /*undoable=*/true);
    g_signal_emit_by_name(window.view()->closeButton(), "clicked");
    ASSERT_TRUE(clock.runUntil([&] { return desks.desks.get().empty(); }, 0s));
    EXPECT_TRUE(window.isClosed());
    EXPECT_EQ(session->controller().text(), "# Notes\n\nTyped.\n");
    EXPECT_FALSE(session->atDesk().get());
}

TEST_F(WritingDeskWindowTest, TheWindowsCloseButtonTakesTheDocumentOffTheDeskOnce)
{
    send();
    WritingDeskWindow window(nullptr, environment, session->pointerID());
    int closes = 0;
    window.onClosed = [&] { ++closes; };
    window.present();
    ToolWindow::settle();
    gtk_window_close(window.window());
    ASSERT_TRUE(clock.runUntil([&] { return desks.desks.get().empty(); }, 0s));
    // A second report, say one for the window and one for the emptied desk, would make this 2.
    EXPECT_EQ(closes, 1);
}

TEST_F(WritingDeskWindowTest, AWindowForADocumentNotAtTheDeskClosesItself)
{
    // Without send() the ID names a document that is not at the desk, whereas the nullopt window
    // below names none and must stay open.
    WritingDeskWindow window(nullptr, environment, session->pointerID());
    window.present();
    ASSERT_TRUE(MainLoop::runUntil([&] { return window.isClosed(); }));
    WritingDeskWindow empty(nullptr, environment, std::nullopt);
    empty.present();
    ToolWindow::settle();
    EXPECT_FALSE(empty.isClosed());
}

}
}
