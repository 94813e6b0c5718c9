#include <Shell/CloseGuard.h>

#include "../../DocumentView/tests/FakeSourceEditor.h"

#include <EditorKit/RichTextEditing.h>
#include <EditorKit/SaveState.h>
#include <EditorKit/SourceEditing.h>
#include <FileAccessKit/ScopeManager.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKit/WorkerPool.h>
#include <PlatformKitTesting/TemporaryFolder.h>
#include <ProjectKit/FileLocation.h>
#include <RenderKit/ReaderAppearance.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Answer = CloseGuard::Answer;
using Scope = CloseGuard::Scope;
using testing::contentsOf;
using testing::FakeSourceEditor;

// A rich-text page holding the text it was given, with keys the person typed still on their way
// to it: they land as a read waits for them.
class KeysLateRichEditor final : public RichTextEditing {
public:
    void setDocumentURL(const fs::path&) override { }
    void setOnEdit(std::function<void()> onEdit) override { m_onEdit = std::move(onEdit); }
    void load(const std::string& markdown) override { page = markdown; }
    void requestMarkdown(std::function<void(std::optional<std::string>)> reply) override
    {
        MainLoop::post([reply = std::move(reply), answer = page] { reply(answer); });
    }
    void requestMarkdownAfterKeys(std::function<void(std::optional<std::string>)> reply) override
    {
        MainLoop::post([this, reply = std::move(reply)] {
            if (auto landed = std::exchange(onTheirWay, std::nullopt)) {
                page = std::move(*landed);
                if (m_onEdit)
                    m_onEdit();
            }
            reply(page);
        });
    }
    void perform(const std::string&, const std::string&) override { }
    void rememberSelection(std::function<void()> done) override { MainLoop::post(std::move(done)); }
    void requestCaret(std::function<void(std::optional<std::size_t>)> reply) override
    {
        MainLoop::post([reply = std::move(reply)] { reply(std::nullopt); });
    }
    void requestTopLine(std::function<void(std::optional<std::size_t>)> reply) override
    {
        MainLoop::post([reply = std::move(reply)] { reply(std::nullopt); });
    }

    std::string page;
    std::optional<std::string> onTheirWay;

private:
    std::function<void()> m_onEdit;
};

class CloseGuardTest : public ::testing::Test {
protected:
    std::shared_ptr<EditorSession> open(const std::string& name, std::string_view contents, bool autosave = false)
    {
        FileLocation location;
        location.pointerID = Uuid::random();
        location.url = folder.write(name, contents);
        location.scopeURL = folder.path();
        EditorSession::Environment environment;
        environment.clock = &clock;
        environment.pool = &pool;
        environment.scopes = &scopes;
        environment.makeSourceEditor = [](const std::string& text, EditorFont, double) {
            return std::make_unique<FakeSourceEditor>(text);
        };
        environment.makeRichEditor = [this](const ReaderAppearance&) {
            auto editor = std::make_unique<KeysLateRichEditor>();
            richEditors.push_back(editor.get());
            return editor;
        };
        std::optional<Outcome<std::shared_ptr<EditorSession>>> outcome;
        startDetached(EditorSession::open(location, EditorFont::menlo, 14, autosave, environment),
            [&](Outcome<std::shared_ptr<EditorSession>> result) { outcome.emplace(std::move(result)); });
        EXPECT_TRUE(settle([&] { return outcome.has_value(); }));
        auto session = std::move(*outcome).value();
        sessions.push_back(session);
        return session;
    }

    static void type(EditorSession& session, std::string text) { static_cast<FakeSourceEditor&>(session.controller()).edit(std::move(text)); }
    std::string onDisk(const std::string& name) { return contentsOf(folder / name); }
    // Lets the main loop and the workers run, without moving the clock, until `done` holds.
    bool settle(const std::function<bool()>& done) { return clock.runUntil(done, 0s); }

    std::unique_ptr<CloseGuard> makeGuard(Scope scope)
    {
        return std::make_unique<CloseGuard>(scope, [this] { return sessions; }, [this] { ++proceeded; }, [this] { return held; });
    }

    testing::TemporaryFolder folder;
    VirtualClock clock;
    WorkerPool pool { 2 };
    ScopeManager scopes { 8, [](const fs::path&) { return true; }, [](const fs::path&) { } };
    std::vector<std::shared_ptr<EditorSession>> sessions;
    // Typing a window keeps for an editor still opening.
    std::vector<CloseGuard::HeldKeys> held;
    std::vector<KeysLateRichEditor*> richEditors;
    int proceeded = 0;
};

TEST_F(CloseGuardTest, NothingUnsavedClosesAtOnce)
{
    auto guard = makeGuard(Scope::window);
    EXPECT_TRUE(guard->mayClose());
    open("a.md", "A\n");
    EXPECT_TRUE(guard->mayClose());
    EXPECT_FALSE(guard->question.get());
    EXPECT_EQ(proceeded, 0);
}

// With autosave off the typing exists only in the window: closing asks, and each answer does
// what it says to the file and to the window.
TEST_F(CloseGuardTest, EachAnswerToTheQuestionDoesWhatItSays)
{
    struct Case {
        const char* name;
        Answer answer;
        std::string onDisk;
        bool closes;
    };
    const Case cases[] = {
        { "cancel", Answer::cancel, "A\n", false },
        { "discard", Answer::discard, "A\n", true },
        { "save", Answer::save, "mine\n", true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        sessions.clear();
        proceeded = 0;
        const std::string name = std::string(test.name) + ".md";
        auto session = open(name, "A\n");
        type(*session, "mine\n");
        ASSERT_EQ(session->state().get().kind, SaveState::Kind::edited);
        auto guard = makeGuard(Scope::window);

        EXPECT_FALSE(guard->mayClose());
        ASSERT_TRUE(guard->question.get());
        EXPECT_EQ(guard->question.get()->heading, "Save Changes?");
        EXPECT_EQ(guard->question.get()->body,
            "\u201c" + name + "\u201d contains unsaved changes. Changes which are not saved will be permanently lost.");
        // Asked again while the question is up: still the one question.
        EXPECT_FALSE(guard->mayClose());

        guard->answer(test.answer);
        EXPECT_FALSE(guard->question.get());
        if (test.closes) {
            ASSERT_TRUE(settle([&] { return proceeded > 0; }));
        }
        MainLoop::runPending();
        EXPECT_EQ(proceeded, test.closes ? 1 : 0);
        EXPECT_EQ(onDisk(name), test.onDisk);
        EXPECT_EQ(session->currentText(), "mine\n");
        // The window asks again as it closes: it may go now, or asks the same question once more.
        EXPECT_EQ(guard->mayClose(), test.closes);
        EXPECT_EQ(guard->question.get().has_value(), !test.closes);
        EXPECT_FALSE(guard->failure.get());
    }
}

TEST_F(CloseGuardTest, QuittingAsksOnceForEveryUnsavedDocument)
{
    auto heron = open("heron.md", "heron\n");
    auto wren = open("wren.md", "wren\n");
    auto kite = open("kite.md", "kite\n");
    type(*heron, "heron, edited\n");
    type(*kite, "kite, edited\n");
    auto guard = makeGuard(Scope::application);

    EXPECT_FALSE(guard->mayClose());
    ASSERT_TRUE(guard->question.get());
    EXPECT_EQ(guard->question.get()->body,
        "Open documents contain unsaved changes. Changes which are not saved will be permanently lost.\n\n"
        "heron.md\nkite.md");
    guard->answer(Answer::save);
    ASSERT_TRUE(settle([&] { return proceeded == 1; }));
    EXPECT_EQ(onDisk("heron.md"), "heron, edited\n");
    EXPECT_EQ(onDisk("wren.md"), "wren\n");
    EXPECT_EQ(onDisk("kite.md"), "kite, edited\n");
    EXPECT_TRUE(guard->mayClose());
}

// A file changed on disk is never written over by closing: Save stops with the reason and
// closes nothing, the edits stay; Discard leaves the other file's text in place.
TEST_F(CloseGuardTest, AConflictIsNeverWrittenByClosing)
{
    for (Answer answer : { Answer::save, Answer::discard }) {
        SCOPED_TRACE(answer == Answer::save ? "save" : "discard");
        sessions.clear();
        proceeded = 0;
        // Autosave on too: the conflict alone must make closing ask.
        auto session = open("a.md", "A\n", /*autosave=*/true);
        auto other = open("b.md", "B\n");
        type(*other, "other\n");
        folder.write("a.md", "theirs\n");
        type(*session, "mine\n");
        auto guard = makeGuard(Scope::application);
        // The autosave of the edit meets the changed file: a conflict.
        ASSERT_TRUE(clock.runUntil([&] { return session->state().get().kind == SaveState::Kind::conflict; }, 5s));

        EXPECT_FALSE(guard->mayClose());
        ASSERT_TRUE(guard->question.get());
        guard->answer(answer);
        if (answer == Answer::save) {
            ASSERT_TRUE(settle([&] { return guard->failure.get().has_value(); }));
            EXPECT_EQ(guard->failure.get()->heading, "Changes Not Saved");
            EXPECT_EQ(guard->failure.get()->body,
                "\u201ca.md\u201d was not saved: the file changed on disk while you were editing.\n\n"
                "Nothing was closed, and your edits are kept.");
            EXPECT_EQ(proceeded, 0);
            EXPECT_EQ(onDisk("b.md"), "other\n") << "the other document was saved";
            EXPECT_EQ(session->currentText(), "mine\n");
            // Closing again asks again, for the document still unsaved.
            EXPECT_FALSE(guard->mayClose());
            EXPECT_FALSE(guard->failure.get());
            ASSERT_TRUE(guard->question.get());
            EXPECT_NE(guard->question.get()->body.find("\u201ca.md\u201d"), std::string::npos);
            guard->answer(Answer::cancel);
        } else {
            ASSERT_TRUE(settle([&] { return proceeded == 1; }));
            EXPECT_EQ(onDisk("b.md"), "B\n");
            EXPECT_TRUE(guard->mayClose());
        }
        EXPECT_EQ(onDisk("a.md"), "theirs\n");
    }
}

// With autosave on, an autosave still waiting when the window closes is written first.
TEST_F(CloseGuardTest, AWaitingAutosaveIsWrittenBeforeClosing)
{
    auto session = open("a.md", "A\n", /*autosave=*/true);
    type(*session, "typed just now\n");
    auto guard = makeGuard(Scope::window);
    EXPECT_FALSE(guard->mayClose());
    EXPECT_FALSE(guard->question.get());
    // Without moving the clock: the save is not the autosave's own, two seconds on.
    ASSERT_TRUE(settle([&] { return proceeded == 1; }));
    EXPECT_EQ(onDisk("a.md"), "typed just now\n");
    EXPECT_TRUE(guard->mayClose());
}

// Something to show in what is closing calls the close off: a question up is withdrawn with nothing
// written, a save under way is finished and nothing closes after it. Closing again starts afresh.
TEST_F(CloseGuardTest, ACloseCalledOffFinishesItsWorkWithoutClosing)
{
    {
        SCOPED_TRACE("asking");
        auto session = open("asked.md", "A\n");
        type(*session, "mine\n");
        auto guard = makeGuard(Scope::window);
        EXPECT_FALSE(guard->mayClose());
        ASSERT_TRUE(guard->question.get());
        guard->callOff();
        EXPECT_FALSE(guard->question.get());
        MainLoop::runPending();
        EXPECT_EQ(proceeded, 0);
        EXPECT_EQ(onDisk("asked.md"), "A\n");
        EXPECT_EQ(session->state().get().kind, SaveState::Kind::edited);
        EXPECT_FALSE(guard->mayClose());
        EXPECT_TRUE(guard->question.get()) << "closing again asks again";
    }
    {
        SCOPED_TRACE("saving");
        sessions.clear();
        proceeded = 0;
        auto session = open("saved.md", "A\n", /*autosave=*/true);
        type(*session, "typed just now\n");
        auto guard = makeGuard(Scope::application);
        EXPECT_FALSE(guard->mayClose());
        guard->callOff();
        ASSERT_TRUE(settle([&] { return onDisk("saved.md") == "typed just now\n" && session->state().get().kind == SaveState::Kind::saved; }));
        MainLoop::runPending();
        EXPECT_EQ(proceeded, 0) << "closed after the close was called off";

        // Called off, then asked for again while the save runs: the later request closes.
        type(*session, "typed again\n");
        EXPECT_FALSE(guard->mayClose());
        guard->callOff();
        EXPECT_FALSE(guard->mayClose());
        ASSERT_TRUE(settle([&] { return proceeded == 1; }));
        EXPECT_EQ(onDisk("saved.md"), "typed again\n");
        EXPECT_TRUE(guard->mayClose());
        // With nothing under way there is nothing to call off.
        guard->callOff();
        EXPECT_TRUE(guard->mayClose());
    }
    {
        // Discard gave the edits up: closing goes on once the other document's save is done.
        SCOPED_TRACE("discarding");
        sessions.clear();
        proceeded = 0;
        auto asked = open("given-up.md", "A\n");
        auto saving = open("written.md", "B\n", /*autosave=*/true);
        type(*asked, "given up\n");
        type(*saving, "written\n");
        auto guard = makeGuard(Scope::application);
        EXPECT_FALSE(guard->mayClose());
        ASSERT_TRUE(guard->question.get());
        guard->answer(Answer::discard);
        guard->callOff();
        ASSERT_TRUE(settle([&] { return proceeded == 1; }));
        EXPECT_EQ(onDisk("given-up.md"), "A\n");
        EXPECT_EQ(onDisk("written.md"), "written\n");
    }
}

// Save chosen, a write that fails keeps the window open and says why.
TEST_F(CloseGuardTest, AFailedSaveSaysWhyNothingClosed)
{
    // Windows-1252 cannot hold a check mark: the save fails.
    auto session = open("a.md", "caf\xE9\n");
    type(*session, "\xE2\x9C\x93\n");
    auto guard = makeGuard(Scope::window);
    EXPECT_FALSE(guard->mayClose());
    ASSERT_TRUE(guard->question.get());
    guard->answer(Answer::save);
    ASSERT_TRUE(settle([&] { return guard->failure.get().has_value(); }));
    EXPECT_EQ(guard->failure.get()->body,
        "Couldn\u2019t save \u201ca.md\u201d: the text holds characters that its encoding, Windows-1252, cannot hold.\n\n"
        "The window stays open, and your edits are kept.");
    EXPECT_EQ(proceeded, 0);
    EXPECT_EQ(onDisk("a.md"), "caf\xE9\n");
}

// Keys typed in the rich-text editor just before closing may not have reached its page yet: closing
// takes them in first, then asks about them (autosave off) or writes them (autosave on).
TEST_F(CloseGuardTest, KeysOnTheirWayToTheRichTextPageAreAskedAboutOrWritten)
{
    for (bool autosave : { false, true }) {
        SCOPED_TRACE(autosave ? "autosave" : "no autosave");
        sessions.clear();
        richEditors.clear();
        proceeded = 0;
        auto session = open("a.md", "A\n", autosave);
        std::optional<Outcome<void>> shown;
        startDetached(session->showRich(ReaderAppearance()), [&](Outcome<void> outcome) { shown.emplace(std::move(outcome)); });
        ASSERT_TRUE(settle([&] { return shown.has_value(); }));
        ASSERT_EQ(richEditors.size(), 1u);
        richEditors[0]->onTheirWay = "A, typed\n";
        auto guard = makeGuard(Scope::window);

        EXPECT_FALSE(guard->mayClose());
        ASSERT_TRUE(settle([&] { return proceeded == 1; }));
        EXPECT_EQ(session->currentText(), "A, typed\n");
        if (autosave) {
            // The edit's autosave is finished before the window goes.
            EXPECT_FALSE(guard->mayClose());
            ASSERT_TRUE(settle([&] { return proceeded == 2; }));
            EXPECT_EQ(onDisk("a.md"), "A, typed\n");
            EXPECT_FALSE(guard->mayClose()); // the pages are read once for each request
            ASSERT_TRUE(settle([&] { return proceeded == 3; }));
            EXPECT_TRUE(guard->mayClose());
        } else {
            EXPECT_FALSE(guard->mayClose());
            ASSERT_TRUE(guard->question.get());
            guard->answer(Answer::save);
            ASSERT_TRUE(settle([&] { return proceeded == 2; }));
            EXPECT_EQ(onDisk("a.md"), "A, typed\n");
        }
        EXPECT_FALSE(guard->question.get());
    }
}

// Typing that waits for a long text to go into the source editor: with autosave, closing waits for
// it to go in and finishes its autosave; without, it is asked about at once (Cancel keeps it, Save
// waits for it and writes it, Discard closes without waiting).
TEST_F(CloseGuardTest, TypingWaitingForALongTextIsAskedAboutAtOnceOrTakenInAndAutosaved)
{
    {
        SCOPED_TRACE("autosave");
        auto session = open("a.md", "A\n", /*autosave=*/true);
        auto& source = static_cast<FakeSourceEditor&>(session->controller());
        source.editOnceFilled("Typed A\n");
        auto guard = makeGuard(Scope::window);

        EXPECT_FALSE(guard->mayClose());
        MainLoop::runPending();
        EXPECT_EQ(proceeded, 0);
        EXPECT_FALSE(guard->mayClose());
        EXPECT_FALSE(guard->question.get());
        source.fillEnds();
        ASSERT_TRUE(settle([&] { return proceeded == 1; }));
        EXPECT_EQ(session->currentText(), "Typed A\n");
        EXPECT_FALSE(guard->mayClose());
        ASSERT_TRUE(settle([&] { return proceeded == 2; }));
        EXPECT_EQ(onDisk("a.md"), "Typed A\n");
        EXPECT_TRUE(guard->mayClose());
        EXPECT_FALSE(guard->question.get());
    }
    // Without autosave the question comes at once, while the text still goes in.
    {
        SCOPED_TRACE("no autosave");
        sessions.clear();
        proceeded = 0;
        auto session = open("b.md", "B\n", /*autosave=*/false);
        auto& source = static_cast<FakeSourceEditor&>(session->controller());
        source.editOnceFilled("Typed B\n");
        auto guard = makeGuard(Scope::window);

        EXPECT_FALSE(guard->mayClose());
        ASSERT_TRUE(guard->question.get());
        guard->answer(Answer::cancel);
        MainLoop::runPending();
        EXPECT_EQ(proceeded, 0);
        EXPECT_TRUE(session->editsWaiting());
        EXPECT_EQ(onDisk("b.md"), "B\n");
        EXPECT_FALSE(guard->mayClose());
        ASSERT_TRUE(guard->question.get());
        // Save waits for the typing to go in, and writes it.
        guard->answer(Answer::save);
        MainLoop::runPending();
        EXPECT_EQ(proceeded, 0);
        EXPECT_EQ(onDisk("b.md"), "B\n");
        source.fillEnds();
        ASSERT_TRUE(settle([&] { return proceeded == 1; }));
        EXPECT_EQ(onDisk("b.md"), "Typed B\n");
        EXPECT_TRUE(guard->mayClose());
        EXPECT_FALSE(guard->question.get());
    }
    {
        SCOPED_TRACE("discard");
        sessions.clear();
        proceeded = 0;
        auto session = open("c.md", "C\n", /*autosave=*/false);
        auto& source = static_cast<FakeSourceEditor&>(session->controller());
        source.editOnceFilled("Typed C\n");
        auto guard = makeGuard(Scope::window);

        EXPECT_FALSE(guard->mayClose());
        ASSERT_TRUE(guard->question.get());
        // Closes without waiting for the text.
        guard->answer(Answer::discard);
        ASSERT_TRUE(settle([&] { return proceeded == 1; }));
        EXPECT_TRUE(session->editsWaiting());
        EXPECT_TRUE(guard->mayClose());
        EXPECT_EQ(onDisk("c.md"), "C\n");
    }
}

// Typing a window keeps for an editor still opening, which no session counts yet. Without autosave
// closing asks at once: Save has it go into the editor once that opens and writes it, Discard lets
// it go, Cancel keeps it. With autosave closing has it go in and waits for it and the autosave.
// Typing that could go into no editor is told as not saved, and nothing closes on it.
TEST_F(CloseGuardTest, TypingKeptForAnEditorStillOpeningIsAskedAboutOrWrittenNeverTakenAsWritten)
{
    struct Hold {
        std::shared_ptr<HeldTyping> typing = std::make_shared<HeldTyping>();
        int handOvers = 0;
        int giveUps = 0;
    };
    // The document's editor, not open yet: its session joins the window's once it is.
    auto keptFor = [this](const std::string& name, const std::string& contents, bool autosave, Hold& hold) {
        auto session = open(name, contents, autosave);
        sessions.pop_back();
        hold.typing->onHandOver = [&hold] { ++hold.handOvers; };
        hold.typing->onGiveUp = [&hold] { ++hold.giveUps; };
        hold.typing->keep(session->pointerID(), session->url());
        held = { CloseGuard::HeldKeys { hold.typing, autosave } };
        return session;
    };
    auto editorOpens = [this](const std::shared_ptr<EditorSession>& session, Hold& hold, std::string typed) {
        sessions.push_back(session);
        type(*session, std::move(typed));
        hold.typing->handedOver();
    };
    auto reset = [this] {
        sessions.clear();
        held.clear();
        proceeded = 0;
    };
    {
        SCOPED_TRACE("no autosave: cancel, then save");
        Hold hold;
        auto session = keptFor("a.md", "A\n", /*autosave=*/false, hold);
        auto guard = makeGuard(Scope::window);
        EXPECT_FALSE(guard->mayClose());
        ASSERT_TRUE(guard->question.get());
        EXPECT_EQ(*guard->question.get(), CloseGuard::questionFor({ "a.md" }));
        guard->answer(Answer::cancel);
        MainLoop::runPending();
        EXPECT_EQ(proceeded, 0);
        EXPECT_EQ(hold.handOvers, 0);
        EXPECT_TRUE(hold.typing->kept());
        EXPECT_FALSE(guard->mayClose());
        ASSERT_TRUE(guard->question.get());
        guard->answer(Answer::save);
        MainLoop::runPending();
        EXPECT_EQ(hold.handOvers, 1);
        EXPECT_EQ(proceeded, 0) << "closed before the typing was written";
        editorOpens(session, hold, "Typed A\n");
        ASSERT_TRUE(settle([&] { return proceeded == 1; }));
        EXPECT_EQ(onDisk("a.md"), "Typed A\n");
        EXPECT_TRUE(guard->mayClose());
    }
    {
        SCOPED_TRACE("no autosave: the editor took the typing while asked");
        reset();
        Hold hold;
        auto session = keptFor("b.md", "B\n", /*autosave=*/false, hold);
        auto guard = makeGuard(Scope::application);
        EXPECT_FALSE(guard->mayClose());
        ASSERT_TRUE(guard->question.get());
        editorOpens(session, hold, "Typed B\n");
        guard->answer(Answer::discard);
        ASSERT_TRUE(settle([&] { return proceeded == 1; }));
        EXPECT_TRUE(guard->mayClose()) << "the discarded typing was asked about again";
        EXPECT_EQ(onDisk("b.md"), "B\n");
    }
    {
        SCOPED_TRACE("no autosave: discard");
        reset();
        Hold hold;
        keptFor("c.md", "C\n", /*autosave=*/false, hold);
        auto guard = makeGuard(Scope::window);
        EXPECT_FALSE(guard->mayClose());
        guard->answer(Answer::discard);
        ASSERT_TRUE(settle([&] { return proceeded == 1; }));
        EXPECT_EQ(hold.giveUps, 1);
        EXPECT_FALSE(hold.typing->kept());
        EXPECT_TRUE(guard->mayClose());
        EXPECT_EQ(onDisk("c.md"), "C\n");
    }
    {
        SCOPED_TRACE("autosave");
        reset();
        Hold hold;
        auto session = keptFor("d.md", "D\n", /*autosave=*/true, hold);
        auto guard = makeGuard(Scope::window);
        EXPECT_FALSE(guard->mayClose());
        EXPECT_FALSE(guard->question.get());
        MainLoop::runPending();
        EXPECT_EQ(hold.handOvers, 1);
        EXPECT_EQ(proceeded, 0);
        editorOpens(session, hold, "Typed D\n");
        ASSERT_TRUE(settle([&] { return proceeded == 1; }));
        EXPECT_FALSE(guard->mayClose());
        ASSERT_TRUE(settle([&] { return proceeded == 2; }));
        EXPECT_EQ(onDisk("d.md"), "Typed D\n");
        EXPECT_TRUE(guard->mayClose());
    }
    // Typing that went nowhere (the pane turned away, the editor did not open) is told.
    for (bool autosave : { true, false }) {
        SCOPED_TRACE(autosave ? "lost, autosave" : "lost, saved");
        reset();
        Hold hold;
        keptFor("e.md", "E\n", autosave, hold);
        auto guard = makeGuard(Scope::window);
        EXPECT_FALSE(guard->mayClose());
        if (!autosave) {
            ASSERT_TRUE(guard->question.get());
            guard->answer(Answer::save);
        }
        MainLoop::runPending();
        hold.typing->lost();
        ASSERT_TRUE(settle([&] { return guard->failure.get().has_value(); }));
        EXPECT_EQ(*guard->failure.get(), CloseGuard::failureFor({ CloseGuard::typingLostReason("e.md") }, Scope::window, false));
        EXPECT_EQ(proceeded, 0);
        EXPECT_EQ(onDisk("e.md"), "E\n");
        guard->dismissFailure();
        EXPECT_TRUE(guard->mayClose());
    }
}

TEST_F(CloseGuardTest, NamesAreShownReadably)
{
    auto session = open("caf\xE9.md", "A\n");
    EXPECT_EQ(CloseGuard::displayName(*session), "caf\uFFFD.md");
}

}
}
