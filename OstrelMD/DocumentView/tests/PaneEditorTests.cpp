#include "DocumentViewTestSupport.h"

#include <AppModel/EditorStyle.h>
#include <DocumentView/ReaderDrawing.h>
#include <Focus/FocusedAction.h>
#include <Focus/FocusedValues.h>
#include <RenderKit/ReaderAppearance.h>

namespace ostrel {
namespace {

using namespace testing;
using Mode = WindowState::Mode;
using Choice = EditorSession::CloseChoice;

class PaneEditorTest : public PaneTest {
protected:
    Uuid openInEdit(const std::string& name, std::string_view contents)
    {
        auto pointer = addFile(name, contents);
        if (!pane)
            makePane();
        pane->select(pointer);
        EXPECT_TRUE(settleLoaded(pointer));
        reader.show(pane->state.get().document);
        pane->mode.set(Mode::split);
        EXPECT_TRUE(settle([&] { return pane->editor.get() && pane->editor.get()->pointerID() == pointer; }));
        return pointer;
    }
    // Shows `mode` with the editor style `style`, once the editor shows the page that pair asks for
    // (the rich-text page only in Edit with the rich-text style).
    std::shared_ptr<EditorSession> showMode(Mode mode, std::string_view style)
    {
        settings.setString(editorStyleKey, style);
        pane->mode.set(mode);
        const bool rich = mode == Mode::edit && style == "richText";
        EXPECT_TRUE(settle([&] { return pane->editor.get() && pane->editor.get()->showsRich().get() == rich; }))
            << "the editor never showed the " << (rich ? "rich-text page" : "source");
        return pane->editor.get();
    }
    FakeSourceEditor& source() { return *editors.back(); }
    std::string fileText(const std::string& name) { return readFile(root / name); }
    static std::string readFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(PaneEditorTest, SwitchingModesKeepsOneEditorAndItsText)
{
    openInEdit("a.md", "A\n");
    EXPECT_EQ(editorsOpened, 1);
    source().edit("A, edited\n");
    pane->mode.set(Mode::read);
    idle();
    ASSERT_TRUE(pane->editor.get());
    pane->mode.set(Mode::edit);
    idle();
    EXPECT_EQ(editorsOpened, 1);
    EXPECT_EQ(pane->editor.get()->currentText(), "A, edited\n");
}

// The editor opened on the document the pane shows keeps the pane's text as its base, not a
// second copy of it read from the file.
TEST_F(PaneEditorTest, TheEditorSharesTheTextThePaneShows)
{
    openInEdit("a.md", "# A\n\nThe heron waits.\n");
    const auto& shown = pane->state.get().document.markdown;
    ASSERT_TRUE(shown.shared());
    EXPECT_EQ(pane->editor.get()->document()->unchangedText().get(), shown.shared().get());
}

// The page draws a long document's edited text anew for minutes before it tells its outline: the
// outline follows the typing from the text, made on a worker, and a heading typed away goes from
// it. Made for the document no longer shown, it is not shown over another's.
TEST_F(PaneEditorTest, ALongDocumentsOutlineFollowsItsTypingBeforeThePageTellsIt)
{
    const std::string body(ReaderDrawing::longDocument, 'x');
    const std::string text = "# Big\n\n" + body + "\n\n## Part 1\n";
    auto outlined = [&](const Uuid& document) {
        return settle([&] { return session.headingsDocument.get() == document && !session.headings.get().empty(); });
    };

    // An edit's outline made as another document comes is not shown as that one's.
    auto left = openInEdit("left.md", text);
    ASSERT_TRUE(outlined(left));
    auto small = addFile("small.md", "# Small\n");
    {
        PoolGate gate(pool);
        pane->editor.get()->onPreview(SharedText("## Typed\n" + text));
        pane->select(small);
    }
    ASSERT_TRUE(settleLoaded(small));
    idle();
    for (const auto& heading : session.headings.get())
        EXPECT_NE(heading.text, "Typed");

    auto big = openInEdit("big.md", text);
    ASSERT_TRUE(outlined(big));
    ASSERT_EQ(session.headings.get()[0].text, "Big");
    source().edit("RGTYPED " + text);
    clock.advance(EditorSession::previewDelay);
    ASSERT_TRUE(settle([&] { return session.headings.get().size() == 1; })) << "the heading typed away is still listed";
    EXPECT_EQ(session.headings.get(), (std::vector<RenderedHeading> { { 2, "Part 1", "part-1", 4 } }));
    EXPECT_EQ(session.headingsDocument.get(), big);
}

// Turning to Split, the half that comes beside the one that was shown opens at its place: the
// source at the reader's, the reader at the source's, both at the rich-text page's; a page that
// cannot tell its place leaves the source to go to the place last read.
TEST_F(PaneEditorTest, TurningToSplitTheHalfThatComesFollowsTheOneThatWasShown)
{
    makesRichEditors = true;
    settings.setString(editorStyleKey, "markdown");
    auto pointer = openInEdit("a.md", "A\n");
    std::vector<std::int64_t> editorLines;
    pane->sync().scrollEditor = [&](std::int64_t line) { editorLines.push_back(line); };
    auto location = pane->state.get().location;

    struct Case {
        const char* what;
        Mode shown;
        std::string_view style;
        std::optional<int> readerAt;
        std::optional<std::size_t> sourceAt;
        std::optional<std::size_t> richAt;
        std::optional<std::int64_t> editorTo;
        std::optional<int> readerTo;
    };
    const Case cases[] = {
        { "read, scrolled: the source follows the reader", Mode::read, "markdown", 40, std::nullopt, std::nullopt, 40, std::nullopt },
        { "edit on the source: the reader follows it", Mode::edit, "markdown", std::nullopt, 12, std::nullopt, std::nullopt, 12 },
        { "edit on the rich-text page: both follow it", Mode::edit, "richText", 30, 12, 70, 70, 70 },
        { "edit on a rich-text page that cannot tell: the source goes to the place read", Mode::edit, "richText", 55, 12,
            std::nullopt, 55, std::nullopt },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_TRUE(showMode(test.shown, test.style));
        if (test.readerAt)
            pane->handleReaderEvent(ReaderEvent { ReaderEvent::Anchor { { *test.readerAt, 0.25 }, location.pointerID.toString() } }, location);
        source().top = test.sourceAt;
        if (!richEditors.empty())
            richEditors.back()->topLine = test.richAt;
        // Out of the quiet period of the last coupled scroll.
        clock.advance(ScrollSync::quietPeriod);
        editorLines.clear();
        reader.scrolls.clear();
        pane->mode.set(Mode::split);
        idle();
        EXPECT_EQ(editorLines, test.editorTo ? std::vector { *test.editorTo } : std::vector<std::int64_t> {});
        ASSERT_EQ(reader.scrolls.size(), test.readerTo ? 1u : 0u);
        if (test.readerTo) {
            EXPECT_EQ(reader.scrolls[0].line, *test.readerTo);
        }
    }
    // Split to Split, another surface: nobody moves.
    editorLines.clear();
    settings.setString(editorStyleKey, "markdown");
    idle();
    EXPECT_TRUE(editorLines.empty());
    EXPECT_EQ(store->readingPosition(pointer), (ReadingPosition { 55, 0.25 }));
}

// Turning from Edit to Read, the reader opens where the editor stood: the source's top line, or
// the one the rich-text page tells; Read to Edit and Split to Read move nothing.
TEST_F(PaneEditorTest, TurningToReadTheReaderOpensWhereTheEditorStood)
{
    makesRichEditors = true;
    settings.setString(editorStyleKey, "markdown");
    openInEdit("a.md", "A\n");
    std::vector<std::int64_t> editorLines;
    pane->sync().scrollEditor = [&](std::int64_t line) { editorLines.push_back(line); };

    struct Case {
        const char* what;
        Mode from;
        std::string_view style;
        std::optional<std::size_t> sourceAt;
        std::optional<std::size_t> richAt;
        Mode to;
        std::optional<int> readerTo;
    };
    const Case cases[] = {
        { "edit on the source", Mode::edit, "markdown", 12, std::nullopt, Mode::read, 12 },
        { "edit on the source, at no known line", Mode::edit, "markdown", std::nullopt, std::nullopt, Mode::read, std::nullopt },
        { "edit on the rich-text page", Mode::edit, "richText", 12, 40, Mode::read, 40 },
        { "edit on a rich-text page that cannot tell", Mode::edit, "richText", 12, std::nullopt, Mode::read, std::nullopt },
        { "read to edit: the editor stays", Mode::read, "markdown", 12, std::nullopt, Mode::edit, std::nullopt },
        { "split to read: the reader is there already", Mode::split, "markdown", 12, std::nullopt, Mode::read, std::nullopt },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_TRUE(showMode(test.from, test.style));
        source().top = test.sourceAt;
        if (!richEditors.empty())
            richEditors.back()->topLine = test.richAt;
        clock.advance(ScrollSync::quietPeriod);
        editorLines.clear();
        reader.scrolls.clear();
        pane->mode.set(test.to);
        idle();
        ASSERT_EQ(reader.scrolls.size(), test.readerTo ? 1u : 0u);
        if (test.readerTo) {
            EXPECT_EQ(reader.scrolls[0].line, *test.readerTo);
        }
        EXPECT_TRUE(editorLines.empty());
    }

    // The reader out of sight, as Edit keeps it: it goes to the place once it shows.
    ASSERT_TRUE(showMode(Mode::edit, "markdown"));
    pane->setReaderShown(false);
    source().top = 33;
    reader.scrolls.clear();
    pane->mode.set(Mode::read);
    idle();
    EXPECT_TRUE(reader.scrolls.empty());
    pane->setReaderShown(true);
    ASSERT_EQ(reader.scrolls.size(), 1u);
    EXPECT_EQ(reader.scrolls[0].line, 33);
    pane->setReaderShown(true);
    EXPECT_EQ(reader.scrolls.size(), 1u) << "the place is taken once";
}

// Turning away from the rich-text page, what comes in its place is being placed (and covered) from
// the turn until the reader has got to the page's place and drawn it there; with no place to go
// to, until the source has taken the page's text. A turn from the source, or back to Edit, places
// nothing.
TEST_F(PaneEditorTest, TurningFromTheRichTextPageTheHalvesArePlacedUntilTheReaderIsThere)
{
    makesRichEditors = true;
    settings.setString(editorStyleKey, "markdown");
    openInEdit("a.md", "A\n");
    reader.scrollClock = &clock;
    reader.scrollTakes = 100ms;
    reader.drawTakes = 30ms;

    struct Case {
        const char* what;
        std::string_view style;
        std::optional<std::size_t> richAt;
        Mode to;
        bool readerShown;
        bool placed;
        bool scrolls;
    };
    const Case cases[] = {
        { "to split, the page at a line", "richText", 70, Mode::split, true, true, true },
        { "to read, the page at a line", "richText", 40, Mode::read, true, true, true },
        { "to read, the reader out of sight until it shows", "richText", 40, Mode::read, false, true, true },
        { "to split, the page at no known line", "richText", std::nullopt, Mode::split, true, true, false },
        { "to split from the source", "markdown", std::nullopt, Mode::split, true, false, true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_TRUE(showMode(Mode::edit, test.style));
        source().top = 12;
        if (!richEditors.empty())
            richEditors.back()->topLine = test.richAt;
        clock.advance(ScrollSync::quietPeriod);
        pane->setReaderShown(test.readerShown);
        reader.scrolls.clear();
        reader.scrollsEnded = 0;
        pane->mode.set(test.to);
        EXPECT_EQ(pane->placingHalves.get(), test.placed) << "as the pane turns";
        idle();
        ASSERT_TRUE(settle([&] { return !pane->editor.get()->showsRich().get(); }));
        if (!test.readerShown) {
            EXPECT_TRUE(pane->placingHalves.get()) << "the reader out of sight is not there yet";
            EXPECT_TRUE(reader.scrolls.empty());
            pane->setReaderShown(true);
        }
        ASSERT_EQ(reader.scrolls.size(), test.scrolls ? 1u : 0u);
        EXPECT_EQ(pane->placingHalves.get(), test.placed && test.scrolls) << "while the reader scrolls there";
        clock.advance(reader.scrollTakes);
        idle();
        EXPECT_EQ(reader.scrollsEnded, test.scrolls ? 1 : 0);
        EXPECT_EQ(pane->placingHalves.get(), test.placed && test.scrolls) << "while the page draws the place it is at";
        clock.advance(reader.drawTakes);
        idle();
        EXPECT_FALSE(pane->placingHalves.get()) << "once it shows it";
    }

    // Back to Edit while the reader is on its way: nothing is placed any more, and the end of
    // that scroll ends no later placing.
    ASSERT_TRUE(showMode(Mode::edit, "richText"));
    richEditors.back()->topLine = 30;
    reader.scrolls.clear();
    reader.scrollsEnded = 0;
    pane->mode.set(Mode::split);
    ASSERT_TRUE(settle([&] { return reader.scrolls.size() == 1; }));
    clock.advance(reader.scrollTakes / 2);
    pane->mode.set(Mode::edit);
    EXPECT_FALSE(pane->placingHalves.get());
    ASSERT_TRUE(settle([&] { return pane->editor.get()->showsRich().get(); }));
    pane->mode.set(Mode::split);
    EXPECT_TRUE(pane->placingHalves.get());
    ASSERT_TRUE(settle([&] { return reader.scrolls.size() == 2; }));
    clock.advance(reader.scrollTakes / 2);
    idle();
    EXPECT_EQ(reader.scrollsEnded, 1);
    EXPECT_TRUE(pane->placingHalves.get()) << "the first scroll's end is not this turn's";
    clock.advance(reader.scrollTakes / 2);
    idle();
    EXPECT_EQ(reader.scrollsEnded, 2);
    clock.advance(reader.drawTakes);
    idle();
    EXPECT_FALSE(pane->placingHalves.get());
}

TEST_F(PaneEditorTest, AnotherDocumentClosesTheEditorAndFinishesItsHistory)
{
    auto a = openInEdit("a.md", "A\n");
    auto b = addFile("b.md", "B\n");
    EXPECT_TRUE(pane->select(b));
    ASSERT_TRUE(settle([&] { return pane->editor.get() && pane->editor.get()->pointerID() == b; }));
    EXPECT_EQ(library.finished, std::vector<Uuid> { a });
    EXPECT_EQ(editorsOpened, 2);
}

TEST_F(PaneEditorTest, AnEditorAtTheDeskIsLeftToTheDesk)
{
    settings.setBool(DocumentDetail::autosaveKey, false);
    openInEdit("a.md", "A\n");
    auto atDesk = pane->editor.get();
    ASSERT_NE(run(atDesk->enterDesk()), nullptr);
    ASSERT_TRUE(atDesk->atDesk().get());
    atDesk->desk()->setText("at the desk\n", true);
    auto b = addFile("b.md", "B\n");
    // No question: the desk owns the edits now.
    EXPECT_TRUE(pane->select(b));
    ASSERT_TRUE(settleLoaded(b));
    EXPECT_NE(pane->editor.get(), atDesk);
    EXPECT_TRUE(atDesk->closesWithDesk);
    EXPECT_TRUE(library.finished.empty());
    EXPECT_EQ(fileText("a.md"), "A\n");
}

TEST_F(PaneEditorTest, OutsideEditsWhileEditingBecomeAConflict)
{
    settings.setBool(DocumentDetail::autosaveKey, false);
    openInEdit("a.md", "A\n");
    source().edit("mine\n");
    ASSERT_TRUE(settle([&] { return pane->editor.get()->hasUnsavedWork(); }));
    write("a.md", "theirs\n");
    ASSERT_TRUE(clock.runUntil([&] { return session.banner().get() == Banner::conflict(); }, 2s));
    // The reader shows the edited text (once its preview is due), never the disk's.
    EXPECT_NE(pane->state.get().document.markdown, "theirs\n");

    auto actions = pane->bannerActions(Banner::conflict());
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[2].title, "Review");
    actions[2].run();
    EXPECT_EQ(pane->review.get(), ConflictDiff("mine\n", "theirs\n"));

    EXPECT_EQ(actions[1].title, "Take Theirs");
    ASSERT_TRUE(clock.runUntil([&] { return pane->state.get().document.markdown == "mine\n"; }, 2s));
    actions[1].run();
    ASSERT_TRUE(settle([&] { return !session.banner().get(); }));
    EXPECT_EQ(pane->editor.get()->currentText(), "theirs\n");
    // The reader beside the editor no longer shows the text that was given up.
    EXPECT_TRUE(settle([&] { return pane->state.get().document.markdown == "theirs\n"; }));
}

// File › Save that cannot write tells why in the pane's alert; an autosave that fails does not
// raise it (the status says it).
TEST_F(PaneEditorTest, AnAskedForSaveThatFailsIsToldInAnAlert)
{
    settings.setBool(DocumentDetail::autosaveKey, false);
    // Windows-1252 cannot hold a check mark: the write fails.
    openInEdit("a.md", "caf\xE9\n");
    source().edit("\xE2\x9C\x93\n");
    run(pane->editor.get()->save(/*isExplicit=*/false));
    EXPECT_EQ(pane->editor.get()->state().get(), SaveState::failed());
    EXPECT_EQ(pane->saveFailure.get(), std::nullopt);

    FocusedValues values;
    pane->publish(values);
    const auto* save = values.get<FocusedAction<>>(FocusedKey::saveDocument);
    ASSERT_TRUE(save);
    save->run();
    ASSERT_TRUE(settle([&] { return pane->saveFailure.get().has_value(); }));
    EXPECT_EQ(pane->saveFailure.get(),
        "Couldn\u2019t save \u201ca.md\u201d: the text holds characters that its encoding, Windows-1252, cannot hold.");
    EXPECT_EQ(fileText("a.md"), "caf\xE9\n");
}

TEST_F(PaneEditorTest, TheEditorsOwnSaveChangesNothingVisible)
{
    openInEdit("a.md", "A\n");
    source().edit("B\n");
    ASSERT_TRUE(clock.runUntil([&] { return fileText("a.md") == "B\n"; }, 5s));
    clock.runUntil([] { return false; }, 1s, std::chrono::milliseconds(50));
    EXPECT_EQ(session.banner().get(), std::nullopt);
    EXPECT_TRUE(reader.marks.empty());
}

// With autosave off, choosing another document would drop the edits: the pane asks first.
TEST_F(PaneEditorTest, UnsavedEditsAreNotDroppedWhenTheSelectionChanges)
{
    settings.setBool(DocumentDetail::autosaveKey, false);
    struct Case {
        const char* name;
        Choice choice;
        bool moves;
        std::string onDisk;
    };
    const Case cases[] = {
        { "cancel", Choice::cancel, false, "A\n" },
        { "don't save", Choice::dontSave, true, "A\n" },
        { "save", Choice::save, true, "mine\n" },
    };
    int round = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto name = "a" + std::to_string(round) + ".md";
        auto a = openInEdit(name, "A\n");
        auto b = addFile("b" + std::to_string(round++) + ".md", "B\n");
        source().edit("mine\n");
        ASSERT_TRUE(settle([&] { return pane->editor.get()->hasUnsavedWork(); }));

        EXPECT_FALSE(pane->select(b));
        ASSERT_TRUE(pane->closePrompt.get());
        EXPECT_EQ(pane->closePrompt.get()->pointer, a);
        EXPECT_EQ(pane->documentID.get(), a);

        pane->answerClosePrompt(test.choice);
        if (test.moves) {
            ASSERT_TRUE(settleLoaded(b));
            EXPECT_EQ(pane->documentID.get(), b);
        } else {
            idle();
            EXPECT_EQ(pane->documentID.get(), a);
            EXPECT_EQ(pane->keptSelection.get(), a);
            ASSERT_TRUE(pane->editor.get());
            EXPECT_EQ(pane->editor.get()->currentText(), "mine\n");
            // Let it go for the next round.
            pane->answerClosePrompt(Choice::dontSave);
            pane.reset();
            idle();
        }
        EXPECT_FALSE(pane && pane->closePrompt.get());
        EXPECT_EQ(fileText(name), test.onDisk);
        pane.reset();
        idle();
    }
}

// Save answered in the question, when the write fails, keeps the document with its edits and
// tells why in the pane's alert, as File › Save does: whether the question came from choosing
// another document or from a command that leaves the shown one (New File).
TEST_F(PaneEditorTest, ASaveAnsweredInTheQuestionThatFailsSaysWhy)
{
    settings.setBool(DocumentDetail::autosaveKey, false);
    for (bool leaving : { false, true }) {
        SCOPED_TRACE(leaving ? "leaving the shown document" : "choosing another");
        auto name = std::string(leaving ? "l" : "c") + ".md";
        // Windows-1252 cannot hold a check mark: the write fails.
        auto a = openInEdit(name, "caf\xE9\n");
        auto b = addFile(std::string(leaving ? "l" : "c") + "-next.md", "B\n");
        source().edit("\xE2\x9C\x93\n");
        ASSERT_TRUE(settle([&] { return pane->editor.get()->hasUnsavedWork(); }));
        bool wentOn = false;
        if (leaving)
            pane->leaveShownThen([&] { wentOn = true; });
        else
            EXPECT_FALSE(pane->select(b));
        ASSERT_TRUE(settle([&] { return pane->closePrompt.get().has_value(); }));
        EXPECT_EQ(pane->saveFailure.get(), std::nullopt);

        pane->answerClosePrompt(Choice::save);
        ASSERT_TRUE(settle([&] { return pane->saveFailure.get().has_value(); })) << "the failure was never told";
        EXPECT_EQ(pane->saveFailure.get(),
            "Couldn\u2019t save \u201c" + name + "\u201d: the text holds characters that its encoding, Windows-1252, cannot hold.");
        EXPECT_FALSE(wentOn) << "what waited for the answer went on after a failed save";
        EXPECT_EQ(pane->documentID.get(), a);
        ASSERT_TRUE(pane->editor.get());
        EXPECT_EQ(pane->editor.get()->currentText(), "\xE2\x9C\x93\n");
        EXPECT_EQ(fileText(name), "caf\xE9\n");
        pane->answerClosePrompt(Choice::dontSave);
        pane.reset();
        idle();
    }
}

// Edits made after the next document was chosen, while the pane still reads it (typed as a file is
// handed to the window), are asked about with the edited document still shown: Cancel keeps it with
// its editor and the edits, the next one never shown; Save and Discard go on to the next document,
// whose editor then opens.
TEST_F(PaneEditorTest, EditsMadeAsTheNextDocumentLoadsAreAskedAboutWithTheEditedOneShown)
{
    settings.setBool(DocumentDetail::autosaveKey, false);
    struct Case {
        const char* name;
        Choice choice;
        std::string onDisk;
    };
    const Case cases[] = {
        { "cancel", Choice::cancel, "A\n" },
        { "don't save", Choice::dontSave, "A\n" },
        { "save", Choice::save, "mine\n" },
    };
    int round = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto name = "a" + std::to_string(round) + ".md";
        auto a = openInEdit(name, "A\n");
        auto b = addFile("b" + std::to_string(round++) + ".md", "B\n");
        auto edited = pane->editor.get();
        EXPECT_TRUE(pane->select(b));
        EXPECT_EQ(pane->documentID.get(), b);
        source().edit("mine\n");
        ASSERT_TRUE(settle([&] { return pane->closePrompt.get().has_value(); })) << "the edits were never asked about";
        EXPECT_EQ(pane->closePrompt.get()->pointer, a);
        EXPECT_TRUE(pane->state.get().isLoaded() && pane->state.get().location.pointerID == a)
            << "asked with the next document shown";
        EXPECT_EQ(pane->documentID.get(), a);

        pane->answerClosePrompt(test.choice);
        if (test.choice == Choice::cancel) {
            ASSERT_TRUE(settleLoaded(a));
            EXPECT_EQ(pane->documentID.get(), a);
            EXPECT_EQ(pane->keptSelection.get(), a);
            EXPECT_EQ(pane->loadedEditor(), edited);
            ASSERT_TRUE(pane->editor.get());
            EXPECT_EQ(pane->editor.get()->currentText(), "mine\n");
        } else {
            ASSERT_TRUE(settle([&] { return pane->loadedEditor() && pane->loadedEditor()->pointerID() == b; }))
                << "the next document's editor never opened";
            EXPECT_EQ(pane->documentID.get(), b);
        }
        EXPECT_FALSE(pane->closePrompt.get());
        EXPECT_EQ(fileText(name), test.onDisk);
        pane.reset();
        idle();
    }
}

// The window moved its selection before the pane asked; each Cancel must tell it to move back,
// the same document as at the last Cancel too.
TEST_F(PaneEditorTest, EveryCancelTellsTheWindowWhichDocumentStays)
{
    settings.setBool(DocumentDetail::autosaveKey, false);
    auto a = openInEdit("a.md", "A\n");
    auto b = addFile("b.md", "B\n");
    source().edit("mine\n");
    ASSERT_TRUE(settle([&] { return pane->editor.get()->hasUnsavedWork(); }));
    std::vector<Uuid> kept;
    auto watching = pane->keptSelection.observe([&](const std::optional<Uuid>& pointer) {
        if (pointer)
            kept.push_back(*pointer);
    });
    for (std::optional<Uuid> next : { std::optional<Uuid>(b), std::optional<Uuid>() }) {
        EXPECT_FALSE(pane->select(next));
        pane->answerClosePrompt(Choice::cancel);
    }
    idle();
    EXPECT_EQ(kept, (std::vector<Uuid> { a, a }));
    EXPECT_EQ(pane->documentID.get(), a);
    pane->answerClosePrompt(Choice::dontSave);
}

TEST_F(PaneEditorTest, MenuValuesFollowTheEditorAndTheMode)
{
    auto pointer = addFile("a.md", "A\n");
    auto& detail = makePane();
    FocusedValues values;
    detail.publish(values);
    EXPECT_TRUE(values.contains(FocusedKey::viewMode));
    EXPECT_TRUE(values.contains(FocusedKey::availableModes));
    EXPECT_FALSE(values.contains(FocusedKey::saveDocument));
    EXPECT_FALSE(values.contains(FocusedKey::documentURL));

    detail.select(pointer);
    ASSERT_TRUE(settleLoaded(pointer));
    detail.mode.set(Mode::split);
    ASSERT_TRUE(settle([&] { return detail.editor.get() != nullptr; }));
    detail.publish(values);
    EXPECT_TRUE(values.contains(FocusedKey::saveDocument));
    EXPECT_TRUE(values.contains(FocusedKey::focusMode));
    EXPECT_TRUE(values.contains(FocusedKey::openWritingDesk));
    ASSERT_TRUE(values.get<fs::path>(FocusedKey::documentURL));
    EXPECT_EQ(*values.get<fs::path>(FocusedKey::documentURL), root / "a.md");

    EXPECT_TRUE(detail.scrollCoupled.get());
    auto tools = detail.editorTools();
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->focusHelp, "Focus: fade everything but this paragraph");
    EXPECT_EQ(tools->focusValue, "Off");
    EXPECT_TRUE(tools->deskEnabled);
    detail.toggleFocus();
    EXPECT_TRUE(settings.boolValue(DocumentDetail::focusKey, false));
    EXPECT_EQ(detail.editorTools()->focusHelp, "Turn Focus off");

    // Read keeps the editor, but offers only saving.
    detail.mode.set(Mode::read);
    EXPECT_FALSE(detail.scrollCoupled.get());
    EXPECT_FALSE(detail.editorTools());
    detail.publish(values);
    EXPECT_TRUE(values.contains(FocusedKey::saveDocument));
    EXPECT_FALSE(values.contains(FocusedKey::focusMode));
    EXPECT_FALSE(values.contains(FocusedKey::openWritingDesk));
}

// The Format menu and the format bar reach the editor on screen through the published
// formatter: the source text, or the rich-text page, which asks for a link's address first.
TEST_F(PaneEditorTest, FormatCommandsReachTheShownEditor)
{
    using Kind = MarkdownCommand::Kind;
    makesRichEditors = true;
    openInEdit("a.md", "A\n");
    FocusedValues values;
    pane->publish(values);
    auto format = [&](MarkdownCommand command) {
        const auto* formatter = values.get<FocusedAction<MarkdownCommand>>(FocusedKey::formatter);
        ASSERT_TRUE(formatter && formatter->run);
        formatter->run(command);
    };
    format(Kind::bold);
    format(MarkdownCommand::heading(2));
    EXPECT_EQ(source().performed, (std::vector<MarkdownCommand> { Kind::bold, MarkdownCommand::heading(2) }));

    auto session = pane->editor.get();
    startDetached(session->showRich(ReaderAppearance {}));
    ASSERT_TRUE(settle([&] { return session->showsRich().get(); }));
    ASSERT_EQ(richEditors.size(), 1u);
    auto& rich = *richEditors.back();
    format(Kind::italic);
    format(MarkdownCommand::heading(3));
    EXPECT_EQ(rich.commands, (std::vector<std::string> { "italic {}", "heading {\"level\":3}" }));
    EXPECT_EQ(source().performed.size(), 2u);

    struct Case {
        Kind command;
        RichPrompt::Kind prompt;
    };
    for (auto [command, prompt] : { Case { Kind::link, RichPrompt::Kind::link }, Case { Kind::image, RichPrompt::Kind::image } }) {
        pane->richPrompt.set(std::nullopt);
        format(command);
        // The prompt comes once the page has kept its selection.
        EXPECT_FALSE(pane->richPrompt.get());
        ASSERT_TRUE(settle([&] { return pane->richPrompt.get().has_value(); }));
        EXPECT_EQ(pane->richPrompt.get()->kind, prompt);
    }
    EXPECT_EQ(rich.selectionsKept, 2);
    EXPECT_EQ(rich.commands.size(), 2u);
    // The prompt's answer goes to the page.
    pane->insertFromPrompt(RichPrompt::Kind::link, "https://example.org", "Example");
    pane->insertFromPrompt(RichPrompt::Kind::image, "images/heron.png", "A heron");
    EXPECT_EQ(rich.commands.at(2), R"(link {"href":"https://example.org","text":"Example"})");
    EXPECT_EQ(rich.commands.at(3), R"(image {"alt":"A heron","src":"images/heron.png"})");

    // Read mode keeps the editor but withdraws its formatting.
    pane->mode.set(Mode::read);
    pane->publish(values);
    EXPECT_FALSE(values.contains(FocusedKey::formatter));
}

// Find from the menus goes to the source editor's own find bar while that editor is the editing
// surface (Edit mode, markdown source); otherwise the reader's find bar has it.
TEST_F(PaneEditorTest, EditorFindIsOfferedOnlyWhileEditModeShowsTheSource)
{
    makesRichEditors = true;
    settings.setString(editorStyleKey, "markdown");
    auto pointer = openInEdit("a.md", "A\n");
    int changes = 0;
    auto watching = pane->findsInSourceEditor.observe([&](bool) { ++changes; });
    FocusedValues values;
    auto editorFind = [&] { return values.get<FocusedAction<>>(FocusedKey::editorFind); };

    struct Case {
        const char* what;
        Mode mode;
        std::string_view style;
        bool offered;
    };
    const Case cases[] = {
        { "split shows the source beside the reader", Mode::split, "markdown", false },
        { "edit with the markdown style", Mode::edit, "markdown", true },
        { "edit with the rich-text page", Mode::edit, "richText", false },
        { "edit back on the source", Mode::edit, "markdown", true },
        { "read keeps the editor", Mode::read, "markdown", false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_TRUE(showMode(test.mode, test.style));
        EXPECT_EQ(pane->findsInSourceEditor.get(), test.offered);
        pane->publish(values);
        EXPECT_EQ(editorFind() != nullptr, test.offered);
    }
    // Each change of the surface was told, so the window could publish again.
    EXPECT_EQ(changes, 4);

    pane->mode.set(Mode::edit);
    pane->publish(values);
    ASSERT_TRUE(editorFind() && editorFind()->run);
    EXPECT_EQ(editorFind()->id, FocusedActionID(pointer));
    const int before = source().findsShown;
    editorFind()->run();
    EXPECT_EQ(source().findsShown, before + 1);
    // The reader's find bar stays as it was.
    EXPECT_FALSE(session.findShown.get());

    // No document, no editor find.
    pane->select(std::nullopt);
    ASSERT_TRUE(settle([&] { return pane->editor.get() == nullptr; }));
    EXPECT_FALSE(pane->findsInSourceEditor.get());
    pane->publish(values);
    EXPECT_FALSE(editorFind());
}

TEST_F(PaneEditorTest, TheEditorTakesTheKeyboardWhenAModeShowsIt)
{
    makesRichEditors = true;
    settings.setString(editorStyleKey, "markdown");
    openInEdit("a.md", "A\n");
    idle();
    EXPECT_EQ(keyboardGiven, std::vector<std::string> { "source" }) << "split shows the source beside the reader";

    struct Case {
        const char* what;
        Mode mode;
        std::string_view style;
        std::vector<std::string> given;
    };
    const Case cases[] = {
        { "edit keeps the source and gives it the keyboard again", Mode::edit, "markdown", { "source" } },
        { "read gives the editor nothing", Mode::read, "markdown", {} },
        { "split again", Mode::split, "markdown", { "source" } },
        { "edit on the rich-text page, once it shows", Mode::edit, "richText", { "rich" } },
        { "split goes back to the source", Mode::split, "richText", { "source" } },
        { "the same mode again gives nothing", Mode::split, "richText", {} },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        keyboardGiven.clear();
        ASSERT_TRUE(showMode(test.mode, test.style));
        idle();
        EXPECT_EQ(keyboardGiven, test.given);
    }

    // An editor at the desk is the desk's: the pane gives it nothing.
    settings.setString(editorStyleKey, "markdown");
    ASSERT_NE(run(pane->editor.get()->enterDesk()), nullptr);
    keyboardGiven.clear();
    pane->mode.set(Mode::edit);
    idle();
    EXPECT_EQ(keyboardGiven, std::vector<std::string> {});
}

TEST_F(PaneEditorTest, ADeskRequestForTheOpenEditorHandsItOver)
{
    auto pointer = addFile("a.md", "A\n");
    library.request = pointer;
    auto& detail = makePane();
    // Not through makePane's defaults: the window's desk action.
    detail.select(pointer);
    ASSERT_TRUE(settleLoaded(pointer));
    detail.mode.set(Mode::edit);
    ASSERT_TRUE(settle([&] { return detail.editor.get() != nullptr; }));
    EXPECT_EQ(library.request, std::nullopt);
    ASSERT_TRUE(settle([&] { return !library.desks.empty(); }));
    EXPECT_EQ(library.desks, std::set<Uuid> { pointer });
    // A second hand-off of the same pointer opens no second desk.
    std::optional<bool> again;
    startDetached(library.sendToDesk(detail.editor.get()), [&](Outcome<bool> outcome) { again = outcome.value(); });
    ASSERT_TRUE(settle([&] { return again.has_value(); }));
    EXPECT_FALSE(*again);
}

}
}
