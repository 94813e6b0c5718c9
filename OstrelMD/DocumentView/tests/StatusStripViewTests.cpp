/*
 * Runs the status strip against a real editing session whose source editor is a fake and whose
 * time is a virtual clock. The fixture opens a two-word file and builds a strip as soon as the
 * session exists. The tests then change the session by editing, saving or setting its state
 * directly, and read back the strip's texts. The strip follows the session's observable values, so
 * it must be destroyed before the session.
 */
#include "DocumentViewTestSupport.h"
#include "ReaderToolsViewTestSupport.h"

#include <DocumentView/StatusStripText.h>
#include <DocumentView/StatusStripView.h>

#include <ProjectKit/FileLocation.h>

namespace ostrel {
namespace {

using namespace testing;

class StatusStripViewTest : public ::testing::Test {
protected:
    StatusStripViewTest()
    {
        std::ofstream(folder / "notes.md") << "one two\n";
        // The strip made as the editor opens, before its first count can have landed.
        onOpened = [this] {
            // The session must already be stored when this runs, because the strip is built on the
            // dereferenced pointer.
            strip = std::make_unique<StatusStripView>(*session);
            wordsOnOpening = strip->words();
        };
        FileLocation location;
        location.pointerID = Uuid::random();
        location.url = folder / "notes.md";
        location.scopeURL = folder.path();
        EditorSession::Environment editing;
        editing.clock = &clock;
        editing.pool = &pool;
        editing.scopes = &scopes;
        editing.makeSourceEditor = [this](const std::string& text, EditorFont, double) {
            auto made = std::make_unique<FakeSourceEditor>(text);
            // The session takes ownership of the editor; this pointer only lets a test type into
            // it and is valid no longer than the session's editor.
            editor = made.get();
            return made;
        };
        // Autosave is passed as false, so an edit stays "Edited" until a test saves explicitly.
        startDetached(EditorSession::open(location, EditorFont {}, 14, /*autosave=*/false, std::move(editing)),
            [this](Outcome<std::shared_ptr<EditorSession>> outcome) {
                session = outcome.value();
                onOpened();
            });
        EXPECT_TRUE(clock.runUntil([&] { return session != nullptr; }, 0s));
    }

    // Members are destroyed in reverse order, so the strip goes before the session, and the
    // session before the clock, pool and scopes it was given.
    Toolkit toolkit;
    TemporaryFolder folder;
    VirtualClock clock;
    WorkerPool pool { 1 };
    ScopeManager scopes { 8, [](const fs::path&) { return true; }, [](const fs::path&) { } };
    FakeSourceEditor* editor = nullptr;
    std::shared_ptr<EditorSession> session;
    std::function<void()> onOpened;
    std::unique_ptr<StatusStripView> strip;
    std::string wordsOnOpening;
};

TEST_F(StatusStripViewTest, ShowsNoCountUntilTheFirstCountLands)
{
    ToolWindow window(strip->widget(), 400, 40);
    EXPECT_EQ(wordsOnOpening, "");
    // The count is an optional that stays empty until the first count lands; "one two" then gives
    // 2.
    ASSERT_TRUE(clock.runUntil([&] { return session->wordCount().get().has_value(); }, 0s));
    EXPECT_EQ(strip->words(), "2 words");
    EXPECT_EQ(strip->saveState(), "Saved");
}

TEST_F(StatusStripViewTest, FollowsTheWordCountAndTheSaveState)
{
    // This local strip hides the fixture's member of the same name; both follow the same session
    // during the test.
    StatusStripView strip(*session);
    ToolWindow window(strip.widget(), 400, 40);
    EXPECT_EQ(strip.saveState(), "Saved");
    EXPECT_FALSE(strip.warns());

    std::string text;
    for (int word = 0; word < 1234; ++word)
        text += "word ";
    editor->edit(text);
    // An empty optional never equals 1234, so the wait covers both a missing count and the old
    // count of 2.
    ASSERT_TRUE(clock.runUntil([&] { return session->wordCount().get() == 1234; }, EditorSession::countDelay));
    // The expected words come from the formatter, so the test does not fix how a number as large
    // as 1234 is written.
    EXPECT_EQ(strip.words(), StatusStripText::make(1234, SaveState::saved()).words);
    EXPECT_EQ(strip.saveState(), "Edited");
    ToolWindow::save(strip.widget(), "status-strip");

    // The state is set by hand and no file is touched. The strip is read straight after, with no
    // clock run between, so it must update within the call.
    session->state().set(SaveState::conflict(std::string("theirs")));
    EXPECT_EQ(strip.saveState(), "Not saved. The file changed on disk.");
    EXPECT_TRUE(strip.warns());
    // A plain failure has its own label but raises no warning, unlike the conflict above.
    session->state().set(SaveState::failed());
    EXPECT_EQ(strip.saveState(), "Not saved");
    EXPECT_FALSE(strip.warns());
    session->state().set(SaveState::saved());
}

// The label says "Not saved" as it always did; why is the label's tooltip and the strip's
// description, until the state is another.
TEST_F(StatusStripViewTest, AFailedSaveTellsWhyBesideItsLabel)
{
    StatusStripView strip(*session);
    ToolWindow window(strip.widget(), 400, 40);
    EXPECT_EQ(strip.failureShown(), "");
    // A file in Windows-1252, which cannot hold a check mark: the write fails.
    std::ofstream(folder / "notes.md") << "one two caf\xE9\n";
    // The session has to take in the new bytes first: a lone E9 byte is not valid UTF-8 but is a
    // letter in Windows-1252, and that encoding is what makes the later save fail.
    bool done = false;
    startDetached(session->reloadFromDisk(), [&](Outcome<void>) { done = true; });
    ASSERT_TRUE(clock.runUntil([&] { return done; }, 0s));
    editor->edit("one two \xE2\x9C\x93\n");
    done = false;
    // The callback only notes that the save ended; success or failure is read from the session's
    // state below.
    startDetached(session->save(/*isExplicit=*/true), [&](Outcome<void>) { done = true; });
    ASSERT_TRUE(clock.runUntil([&] { return done; }, 0s));
    ASSERT_EQ(session->state().get().kind, SaveState::Kind::failed);
    EXPECT_EQ(strip.saveState(), "Not saved");
    ASSERT_TRUE(session->saveFailure().get());
    EXPECT_EQ(strip.failureShown(), *session->saveFailure().get());
    EXPECT_EQ(strip.failureShown(),
        "Couldn\u2019t save \u201cnotes.md\u201d: the text holds characters that its encoding, Windows-1252, cannot hold.");

    // The next edit clears the reason along with the failed state, with no save in between.
    editor->edit("one two three four\n");
    EXPECT_EQ(strip.saveState(), "Edited");
    EXPECT_EQ(strip.failureShown(), "");
}

}
}
