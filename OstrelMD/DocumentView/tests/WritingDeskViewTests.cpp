/*
 * Drives the writing desk's view with a real text controller, a recording sound output and a
 * virtual clock. The fixture opens a document and sends it to the desk before each test, so a view
 * made for its identifier finds an editor to show. The view connects that editor, the settings,
 * the sounds and the strip; the tests act through the widgets, the controller's callbacks or the
 * settings, and check that the others follow. The editor belongs to the desk and outlives the
 * view, so the view has to take its callbacks back when it goes.
 */
#include "ReaderToolsViewTestSupport.h"

#include <DocumentView/WritingDeskView.h>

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

class WritingDeskViewTest : public ::testing::Test {
protected:
    WritingDeskViewTest()
    {
        std::ofstream(folder / "notes.md") << "# Notes\n\nOne two three.\n";
        // Only three soft recordings are written; a sound whose files are missing is simply left
        // out. Each holds a single sample, as the tests count sounds and do not compare lengths.
        for (const char* name : { "typewriter-soft-key-1", "typewriter-soft-space", "typewriter-soft-return" }) {
            const unsigned char bytes[] = { 'R', 'I', 'F', 'F', 38, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0,
                1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 2, 0, 0, 0, 1, 0 };
            std::ofstream(folder / (std::string(name) + ".wav"), std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
        }
        FileLocation location;
        location.pointerID = Uuid::random();
        location.url = folder / "notes.md";
        location.scopeURL = folder.path();
        EditorSession::Environment editing;
        editing.clock = &clock;
        editing.pool = &pool;
        editing.scopes = &scopes;
        // The tests ask about face, column and fading, so they need the real controller here and
        // not a fake.
        editing.makeSourceEditor = [this](const std::string& text, EditorFont font, double size) {
            return std::make_unique<SourceTextController>(text, font, size, clock);
        };
        startDetached(EditorSession::open(location, EditorFont {}, 14, /*autosave=*/true, std::move(editing)),
            [this](Outcome<std::shared_ptr<EditorSession>> outcome) { session = outcome.value(); });
        EXPECT_TRUE(clock.runUntil([&] { return session != nullptr; }, 0s));
        bool sent = false;
        // The document must be at the desk before a view is made, since the view looks it up by
        // its identifier.
        startDetached(desks.sendToDesk(session), [&](Outcome<bool> outcome) { sent = outcome.value(); });
        EXPECT_TRUE(clock.runUntil([&] { return sent; }, 0s));
    }
    // The session is closed while the clock, pool and scopes still exist; members are destroyed
    // only after this body. The wait also keeps the local flag alive until the callback has set
    // it.
    ~WritingDeskViewTest() override
    {
        bool closed = false;
        startDetached(session->close(), [&](Outcome<void>) { closed = true; });
        clock.runUntil([&] { return closed; }, 0s);
    }

    // Builds a view for any identifier, including one that is not at the desk. The close callback
    // only counts, so asking to close leaves the desk open and a test can ask more than once.
    std::unique_ptr<WritingDeskView> makeView(const Uuid& pointer)
    {
        WritingDeskView::Environment environment;
        environment.desks = &desks;
        environment.settings = &settings;
        environment.clock = &clock;
        environment.soundsFolder = folder.path();
        environment.makeSoundOutput = [this] {
            auto output = std::make_unique<RecordingKeySoundOutput>();
            // Set when the view calls this factory, so `sink` is null until then. The output
            // belongs to the view's side, and the pointer must not be used once the view is gone.
            sink = output.get();
            return output;
        };
        return std::make_unique<WritingDeskView>(environment, pointer, [this] { ++closes; });
    }

    Toolkit toolkit;
    TemporaryFolder folder;
    VirtualClock clock;
    WorkerPool pool { 1 };
    ScopeManager scopes { 8, [](const fs::path&) { return true; }, [](const fs::path&) { } };
    Settings settings { clock, folder / "settings.ini" };
    WritingDesks desks;
    std::shared_ptr<EditorSession> session;
    RecordingKeySoundOutput* sink = nullptr;
    int closes = 0;
};

TEST_F(WritingDeskViewTest, TheDeskWritesInTheTypewriterColumnAndClosesBackToThePane)
{
    auto view = makeView(session->pointerID());
    ToolWindow window(view->widget(), 720, 480);
    ASSERT_TRUE(view->showsDesk());
    // The title is the file's name without its extension.
    EXPECT_EQ(view->title(), "notes");
    auto* controller = view->controller();
    EXPECT_EQ(controller->faceName(), "CourierPrime-Regular");
    EXPECT_EQ(controller->columnCharacters(), 70);
    EXPECT_TRUE(controller->centresLine());
    // Nothing is stored, so this is the default opacity for faded text.
    EXPECT_DOUBLE_EQ(controller->fadedOpacity(), 0.35);
    ASSERT_TRUE(clock.runUntil([&] { return session->wordCount().get().has_value(); }, 0s));
    // The expected number is taken from the session, so the test does not depend on how the
    // heading mark is counted.
    EXPECT_EQ(view->wordCount(), std::to_string(*session->wordCount().get()) + " words");
    ToolWindow::save(view->widget(), "writing-desk");

    // Escape in the text closes the desk like the Close button.
    ASSERT_TRUE(controller->onEscape);
    // The callback is called directly, standing in for the key press.
    EXPECT_TRUE(controller->onEscape());
    // Lets work waiting in the main loop finish, so a close that was put off still counts.
    MainLoop::runPending();
    g_signal_emit_by_name(view->closeButton(), "clicked");
    // One close from Escape and one from the button.
    EXPECT_EQ(closes, 2);

    // The desk is still open, because the close callback only counted, so its editor can still be
    // written to.
    controller->setText("# Notes\n\nWritten at the desk.\n", /*undoable=*/true);
    // The view goes first, because closing the desk takes away the editor it shows.
    view.reset();
    bool closed = false;
    startDetached(desks.closeDesk(session->pointerID()), [&](Outcome<void>) { closed = true; });
    ASSERT_TRUE(clock.runUntil([&] { return closed; }, 0s));
    EXPECT_TRUE(desks.desks.get().empty());
    EXPECT_EQ(session->controller().text(), "# Notes\n\nWritten at the desk.\n");
}

TEST_F(WritingDeskViewTest, KeysSoundOnlyWhileTheSettingIsOnAndTheStripFades)
{
    auto view = makeView(session->pointerID());
    ToolWindow window(view->widget(), 720, 480);
    auto* controller = view->controller();
    ASSERT_TRUE(controller->onKeyTyped);
    // The sound setting is off by default. The output already exists at this point, but the key
    // neither reaches it nor starts it.
    controller->onKeyTyped(KeySound::key);
    ASSERT_NE(sink, nullptr);
    EXPECT_TRUE(sink->played.empty());
    EXPECT_EQ(sink->starts, 0);

    // The toggle writes the setting itself, and the following keys sound without the view being
    // rebuilt.
    gtk_toggle_button_set_active(view->soundsToggle(), TRUE);
    EXPECT_TRUE(settings.boolValue("desk.sounds", false));
    controller->onKeyTyped(KeySound::space);
    controller->onKeyTyped(KeySound::returnKey);
    // Space and return each made one sound; the key typed earlier is not made up for.
    EXPECT_EQ(sink->played.size(), 2u);

    gtk_toggle_button_set_active(view->focusToggle(), TRUE);
    EXPECT_TRUE(controller->focusesParagraph());
    // The setting is changed directly, not through the view, and the controller follows at once.
    settings.setDouble("editor.focusFade", 0.2);
    EXPECT_DOUBLE_EQ(controller->fadedOpacity(), 0.2);

    EXPECT_TRUE(view->strip().shown.get());
    // The strip's revealer is the last child of the view's widget, so adding a widget after it
    // would break this lookup.
    auto* revealer = gtk_widget_get_last_child(view->widget());
    ASSERT_TRUE(GTK_IS_REVEALER(revealer));
    EXPECT_TRUE(gtk_revealer_get_reveal_child(GTK_REVEALER(revealer)));
    // The clock has not been moved since the view was made, so the full two and a half seconds
    // pass here.
    tick(clock, 2500ms);
    EXPECT_FALSE(gtk_revealer_get_reveal_child(GTK_REVEALER(revealer)));
    EXPECT_FALSE(view->strip().shown.get());
    // Pointer movement brings the strip back after it has hidden.
    view->pointerMoved();
    EXPECT_TRUE(view->strip().shown.get());

    // The view gone, keys reach no player.
    view.reset();
    // The controller is still alive, held by the session's desk. Callbacks left on it would call
    // into the destroyed view, so both have to be empty.
    EXPECT_FALSE(controller->onKeyTyped);
    EXPECT_FALSE(controller->onEscape);
}

TEST_F(WritingDeskViewTest, ADocumentNotAtTheDeskSaysSo)
{
    // A fresh random identifier matches no document at the desk, although the fixture has sent one
    // there.
    auto view = makeView(Uuid::random());
    EXPECT_FALSE(view->showsDesk());
    EXPECT_EQ(view->title(), "");
    // The status page takes the place of the editor as the overlay's main child; the type is
    // checked before the cast below.
    auto* page = gtk_overlay_get_child(GTK_OVERLAY(view->widget()));
    ASSERT_TRUE(ADW_IS_STATUS_PAGE(page));
    EXPECT_STREQ(adw_status_page_get_title(ADW_STATUS_PAGE(page)), "Nothing at the Zivodav Eror");
}

}
}
