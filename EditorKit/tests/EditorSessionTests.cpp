#include <EditorKit/EditorSession.h>

#include "SafeWritePrivate.h"
#include "TestSupport.h"

#include <EditorKit/Utf16.h>
#include <EditorKitTesting/WaitingEdits.h>
#include <FileAccessKit/ScopeManager.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKit/WorkerPool.h>
#include <PlatformKitTesting/ScopedEnvironment.h>
#include <PlatformKitTesting/TemporaryFolder.h>
#include <ProjectKit/FileLocation.h>
#include <RenderKit/ReaderAppearance.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SaveKind = SaveState::Kind;
using testing::readFile;
using testing::writeFile;

// A source editor without a view: typing is edit(), which reports like the real one.
class FakeSourceEditor final : public SourceEditing {
public:
    FakeSourceEditor(std::string text, EditorFont font, double size)
        : m_text(std::move(text))
        , m_font(font)
        , m_size(size)
    {
    }
    std::string text() const override
    {
        ++textReads;
        return m_text;
    }
    // Counted without a copy, as the real editor counts.
    std::size_t textSize() const override { return m_text.size(); }
    // Converted on the worker, as the real editor's text is; `converting`, when set, runs there first.
    std::function<std::string()> textConversion() const override
    {
        return [text = m_text, converting = converting] {
            if (converting)
                converting(text);
            return text;
        };
    }
    void setText(std::string_view text, bool undoable) override
    {
        if (text == m_text)
            return;
        replacements.push_back({ std::string(text), undoable });
        m_text = text;
        m_selection.location = std::min(m_selection.location, utf16Length(m_text));
        m_selection.length = 0;
    }
    TextRange selectedRange() const override { return m_selection; }
    void setSelectedRange(TextRange range) override { m_selection = range; }
    void setOnTextChange(std::function<void()> onTextChange) override { m_onTextChange = std::move(onTextChange); }
    EditorFont editorFont() const override { return m_font; }
    double fontSize() const override { return m_size; }
    void perform(const MarkdownCommand& command) override { performed.push_back(command); }
    void showFind() override { }

    void edit(std::string text)
    {
        m_text = std::move(text);
        if (m_onTextChange)
            m_onTextChange();
    }
    bool holdsEditsWaiting() const override { return m_waiting.holds(); }
    void whenEditsIn(std::function<void()> done) override { m_waiting.whenIn(std::move(done)); }
    // Typing kept while a long text still goes in: reported now, made by fillEnds().
    void editOnceFilled(std::string text) { m_waiting.keep(std::move(text), m_onTextChange); }
    void fillEnds()
    {
        m_waiting.fillEnds([this](std::string text) { edit(std::move(text)); });
    }

    struct Replacement {
        std::string text;
        bool undoable;
    };
    std::vector<Replacement> replacements;
    std::vector<MarkdownCommand> performed;
    std::function<void(const std::string&)> converting;
    // The conversions of the text on the calling thread, which is the main loop's.
    mutable int textReads = 0;

private:
    std::string m_text;
    TextRange m_selection;
    EditorFont m_font;
    double m_size;
    std::function<void()> m_onTextChange;
    testing::WaitingEdits m_waiting;
};

// A rich editor page whose markdown the test sets; replies come through the main loop.
class FakeRichEditor final : public RichTextEditing {
public:
    void setDocumentURL(const fs::path& url) override { documentURL = url; }
    void setOnEdit(std::function<void()> onEdit) override { m_onEdit = std::move(onEdit); }
    void load(const std::string& markdown) override
    {
        loads.push_back(markdown);
        page = markdown;
    }
    void requestMarkdown(std::function<void(std::optional<std::string>)> reply) override
    {
        ++requests;
        MainLoop::post([alive = std::weak_ptr<int>(m_alive), reply = std::move(reply), answer = page] {
            if (alive.lock())
                reply(answer);
        });
    }
    // The keys on their way land first, each reported as an edit, then the page answers.
    void requestMarkdownAfterKeys(std::function<void(std::optional<std::string>)> reply) override
    {
        ++requestsAfterKeys;
        if (hangs)
            return;
        MainLoop::post([this, alive = std::weak_ptr<int>(m_alive), reply = std::move(reply)] {
            if (!alive.lock())
                return;
            for (auto& landed : std::exchange(keysOnTheirWay, {}))
                type(std::move(landed));
            reply(page);
        });
    }
    void perform(const std::string& name, const std::string& argumentsJSON) override
    {
        commands.push_back({ name, argumentsJSON });
    }
    void rememberSelection(std::function<void()> done) override
    {
        MainLoop::post([alive = std::weak_ptr<int>(m_alive), done = std::move(done)] {
            if (alive.lock())
                done();
        });
    }
    void requestCaret(std::function<void(std::optional<std::size_t>)> reply) override
    {
        if (auto typing = std::exchange(typingWhileCaretAsked, nullptr))
            typing();
        MainLoop::post([alive = std::weak_ptr<int>(m_alive), reply = std::move(reply), answer = caret] {
            if (alive.lock())
                reply(answer);
        });
    }
    void requestTopLine(std::function<void(std::optional<std::size_t>)> reply) override
    {
        MainLoop::post([alive = std::weak_ptr<int>(m_alive), reply = std::move(reply), answer = topLine] {
            if (alive.lock())
                reply(answer);
        });
    }
    void type(std::string markdown)
    {
        page = std::move(markdown);
        if (m_onEdit)
            m_onEdit();
    }

    fs::path documentURL;
    std::vector<std::string> loads;
    std::optional<std::string> page;
    std::optional<std::size_t> caret;
    std::optional<std::size_t> topLine;
    int requests = 0;
    int requestsAfterKeys = 0;
    // A page that never answers a read after the keys.
    bool hangs = false;
    // The page's markdown as each key typed but not yet taken by the page reaches it.
    std::vector<std::string> keysOnTheirWay;
    std::vector<std::pair<std::string, std::string>> commands;
    // Keys reaching the page while a switch asks where its caret is, once.
    std::function<void()> typingWhileCaretAsked;

private:
    std::function<void()> m_onEdit;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// Holds the first conversion on its worker until released, so that a test acts on the main loop
// meanwhile; records the thread of every conversion.
class HeldConversion {
public:
    explicit HeldConversion(FakeSourceEditor& source)
        : m_source(source)
    {
        source.converting = [this](const std::string&) {
            std::unique_lock lock(m_mutex);
            m_madeOn.push_back(std::this_thread::get_id());
            if (std::exchange(m_holding, true))
                return;
            m_held = true;
            // Wakes the main loop, which waits for this.
            MainLoop::post([] { });
            m_released.wait(lock, [&] { return m_releasing; });
        };
    }
    ~HeldConversion()
    {
        release();
        m_source.converting = nullptr;
    }
    HeldConversion(const HeldConversion&) = delete;
    HeldConversion& operator=(const HeldConversion&) = delete;

    bool held()
    {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_releasing = true;
        }
        m_released.notify_all();
    }
    std::vector<std::thread::id> madeOn()
    {
        std::lock_guard lock(m_mutex);
        return m_madeOn;
    }

private:
    FakeSourceEditor& m_source;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_holding = false;
    bool m_held = false;
    bool m_releasing = false;
    std::vector<std::thread::id> m_madeOn;
};

class EditorSessionTest : public ::testing::Test {
protected:
    // A save still running when a test ends finishes in a later one: it must not call into this one.
    void TearDown() override
    {
        for (auto& weak : sessions) {
            if (auto session = weak.lock()) {
                session->onSaved = nullptr;
                session->onReadFromDisk = nullptr;
                session->onPreview = nullptr;
            }
        }
    }

    EditorSession::Environment environment()
    {
        EditorSession::Environment environment;
        environment.clock = &clock;
        environment.pool = &pool;
        environment.scopes = &scopes;
        environment.makeSourceEditor = [this](const std::string& text, EditorFont font, double size) {
            auto editor = std::make_unique<FakeSourceEditor>(text, font, size);
            editors.push_back(editor.get());
            return editor;
        };
        environment.makeRichEditor = [this](const ReaderAppearance&) {
            auto editor = std::make_unique<FakeRichEditor>();
            richEditors.push_back(editor.get());
            return editor;
        };
        return environment;
    }

    template<class T>
    T run(Task<T> task)
    {
        std::optional<Outcome<T>> outcome;
        startDetached(std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
        // Time stands still meanwhile: only the main loop and the workers run.
        EXPECT_TRUE(clock.runUntil([&] { return outcome.has_value(); }, 0s));
        return std::move(*outcome).value();
    }

    std::shared_ptr<EditorSession> open(std::string_view contents, bool autosave = true)
    {
        path = folder.write("doc.md", contents);
        FileLocation location;
        location.pointerID = Uuid::random();
        location.url = path;
        location.scopeURL = folder.path();
        auto session = run(EditorSession::open(location, EditorFont::menlo, 14, autosave, environment()));
        sessions.push_back(session);
        session->onSaved = [this](EditorSession::WrittenBytes bytes, bool isExplicit) {
            EXPECT_EQ(bytes.sha256, sha256Digest(std::string_view(bytes.data)));
            saved.push_back({ std::move(bytes.data), isExplicit });
        };
        session->onReadFromDisk = [this](std::string bytes) { readBack.push_back(std::move(bytes)); };
        session->onPreview = [this](const std::string& text) { previews.push_back(text); };
        // Every text opened here has words: their first count has arrived.
        waitFor([&] { return session->wordCount().get() > 0; });
        return session;
    }

    FakeSourceEditor& source() { return *editors.front(); }
    // Runs what the main loop has ready; work on the workers is waited for with waitFor().
    void settle() { MainLoop::runPending(); }
    // Lets worker results arrive, without moving the clock, until `done` holds.
    void waitFor(const std::function<bool()>& done) { EXPECT_TRUE(clock.runUntil(done, 0s)); }

    struct Saved {
        std::string bytes;
        bool isExplicit;
        friend bool operator==(const Saved&, const Saved&) = default;
    };

    testing::TemporaryFolder folder;
    fs::path path;
    VirtualClock clock;
    WorkerPool pool { 2 };
    ScopeManager scopes { 8, [](const fs::path&) { return true; }, [](const fs::path&) { } };
    std::vector<std::weak_ptr<EditorSession>> sessions;
    std::vector<FakeSourceEditor*> editors;
    std::vector<FakeRichEditor*> richEditors;
    std::vector<Saved> saved;
    std::vector<std::string> readBack;
    std::vector<std::string> previews;
};

TEST_F(EditorSessionTest, OpensSavedWithAWordCountAndHoldsTheScope)
{
    auto session = open("one two three");
    EXPECT_EQ(session->state().get(), SaveState::saved());
    EXPECT_EQ(session->wordCount().get(), 3);
    EXPECT_EQ(source().text(), "one two three");
    EXPECT_EQ(scopes.heldCount(), 1);
    run(session->close());
    EXPECT_EQ(scopes.heldCount(), 0);
}

TEST_F(EditorSessionTest, OpeningAMissingFileThrowsAndEndsTheLease)
{
    FileLocation location;
    location.url = folder.path() / "none.md";
    location.scopeURL = folder.path();
    std::optional<Outcome<std::shared_ptr<EditorSession>>> outcome;
    startDetached(EditorSession::open(location, EditorFont::menlo, 14, true, environment()),
        [&](auto result) { outcome.emplace(std::move(result)); });
    ASSERT_TRUE(clock.runUntil([&] { return outcome.has_value(); }, 0s));
    EXPECT_FALSE(outcome->hasValue());
    EXPECT_EQ(scopes.heldCount(), 0);
    EXPECT_TRUE(editors.empty());
}

TEST_F(EditorSessionTest, EditsDebouncePreviewCountAndAutosave)
{
    auto session = open("one");
    const auto start = clock.now();
    source().edit("one two");
    EXPECT_EQ(session->state().get(), SaveState::edited());
    clock.advance(200ms);
    source().edit("one two three");
    clock.advance(299ms);
    EXPECT_TRUE(previews.empty());
    clock.advance(1ms);
    waitFor([&] { return !previews.empty(); });
    EXPECT_EQ(previews, std::vector<std::string> { "one two three" });
    clock.advance(200ms);
    waitFor([&] { return session->wordCount().get() == 3; });
    EXPECT_EQ(readFile(path), "one");
    clock.runUntil([&] { return session->state().get() == SaveState::saved(); }, 3s);
    EXPECT_EQ(readFile(path), "one two three");
    EXPECT_GE(clock.now() - start, 2200ms);
    EXPECT_EQ(saved, (std::vector<Saved> { { "one two three", false } }));
}

// The preview's text is converted on a worker, not on the main loop; a text converted while the
// person typed on, or converted after a later one, is never shown.
TEST_F(EditorSessionTest, APreviewConvertedLateNeverReplacesALaterText)
{
    auto session = open("one");
    std::mutex mutex;
    std::condition_variable released;
    // The first conversion of "one two" after hold() waits for release(); any other (the word
    // count's, say, when closing moves the clock) goes on, so that no worker is held but that one.
    bool holding = false;
    bool holdNext = false;
    bool heldStarted = false;
    bool heldDone = false;
    std::set<std::thread::id> converters;
    // What the worker marks here is waited for on the main loop, which sleeps until something is
    // posted to it: each mark wakes it, or the wait sat out its minute's guard before looking again.
    auto wakeMain = [] { MainLoop::post([] { }); };
    source().converting = [&](const std::string& text) {
        std::unique_lock lock(mutex);
        converters.insert(std::this_thread::get_id());
        wakeMain();
        if (text == "one two" && std::exchange(holdNext, false)) {
            heldStarted = true;
            wakeMain();
            released.wait(lock, [&] { return !holding; });
            heldDone = true;
            wakeMain();
        }
    };
    auto hold = [&] {
        std::lock_guard lock(mutex);
        holding = holdNext = true;
        heldStarted = heldDone = false;
    };
    auto release = [&] {
        {
            std::lock_guard lock(mutex);
            holding = false;
        }
        released.notify_all();
    };
    auto heldConversionDone = [&] {
        std::lock_guard lock(mutex);
        return heldDone;
    };
    auto heldConversionStarted = [&] {
        std::lock_guard lock(mutex);
        return heldStarted;
    };
    hold();

    // Typed on while the conversion runs: that text is not shown, the one typed after it is.
    source().edit("one two");
    clock.advance(EditorSession::previewDelay);
    waitFor([&] {
        std::lock_guard lock(mutex);
        return !converters.empty();
    });
    source().edit("one two three");
    release();
    clock.advance(EditorSession::previewDelay);
    waitFor([&] { return !previews.empty(); });
    EXPECT_EQ(previews, std::vector<std::string> { "one two three" });
    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(converters.count(std::this_thread::get_id()));
    }
    // Done before the next hold(), which would hold it again if it had not woken yet.
    waitFor(heldConversionDone);

    // A slow conversion that ends after a later one was shown is dropped.
    hold();
    previews.clear();
    source().edit("one two");
    clock.advance(EditorSession::previewDelay);
    source().edit("one two four");
    clock.advance(EditorSession::previewDelay);
    waitFor([&] { return !previews.empty(); });
    release();
    waitFor(heldConversionDone);
    source().edit("one two five");
    clock.advance(EditorSession::previewDelay);
    waitFor([&] { return previews.size() == 2; });
    EXPECT_EQ(previews, (std::vector<std::string> { "one two four", "one two five" }));

    // Closing gives up a conversion under way. The save on closing converts the same text on the
    // other worker: the preview's is the one held.
    hold();
    previews.clear();
    source().edit("one two");
    clock.advance(EditorSession::previewDelay);
    waitFor(heldConversionStarted);
    run(session->close());
    release();
    waitFor(heldConversionDone);
    settle();
    EXPECT_TRUE(previews.empty());
}

// A long text is converted on a worker, once for the preview, the count and the autosave after
// an edit; a save that finds no conversion of the text shown makes its own, on its worker too.
TEST_F(EditorSessionTest, TheTextIsConvertedOnceOffTheMainLoopForPreviewCountAndSave)
{
    enum class Writes { autosave, explicitSave };
    struct Case {
        const char* name;
        bool previews;
        Writes writes;
    };
    const Case cases[] = {
        { "beside the reader", true, Writes::autosave },
        { "without a reader", false, Writes::autosave },
        { "saved before the preview", true, Writes::explicitSave },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        editors.clear();
        saved.clear();
        previews.clear();
        auto session = open("one");
        if (!test.previews)
            session->onPreview = nullptr;
        std::mutex mutex;
        std::vector<std::thread::id> converters;
        source().converting = [&](const std::string&) {
            std::lock_guard lock(mutex);
            converters.push_back(std::this_thread::get_id());
        };
        const int readsBefore = source().textReads;
        source().edit("one two three");
        if (test.writes == Writes::explicitSave) {
            run(session->save(/*isExplicit=*/true));
        } else {
            clock.advance(EditorSession::previewDelay);
            if (test.previews)
                waitFor([&] { return !previews.empty(); });
            clock.advance(EditorSession::countDelay - EditorSession::previewDelay);
            waitFor([&] { return session->wordCount().get() == 3; });
            clock.runUntil([&] { return session->state().get() == SaveState::saved(); }, EditorSession::autosaveDelay);
        }
        EXPECT_EQ(session->state().get(), SaveState::saved());
        EXPECT_EQ(readFile(path), "one two three");
        EXPECT_EQ(saved, (std::vector<Saved> { { "one two three", test.writes == Writes::explicitSave } }));
        EXPECT_EQ(source().textReads, readsBefore);
        std::lock_guard lock(mutex);
        ASSERT_EQ(converters.size(), 1u);
        EXPECT_NE(converters.front(), std::this_thread::get_id());
        source().converting = nullptr;
    }
}

// Beside the reader the text saved is the one the preview shows, shared with it rather than
// copied, and it stays the document's base after the save.
TEST_F(EditorSessionTest, TheTextSavedIsThePreviewsOwn)
{
    auto session = open("one");
    SharedText shown;
    session->onPreview = [&](const SharedText& text) { shown = text; };
    source().edit("one two three");
    clock.advance(EditorSession::previewDelay);
    waitFor([&] { return !shown.empty(); });
    clock.runUntil([&] { return session->state().get() == SaveState::saved(); }, EditorSession::autosaveDelay);
    ASSERT_EQ(session->state().get(), SaveState::saved());
    EXPECT_EQ(readFile(path), "one two three");
    ASSERT_TRUE(shown.shared());
    EXPECT_EQ(session->document()->unchangedText().get(), shown.shared().get());
}

// Take Theirs shows the text now held at once: converted on a worker as an edit's preview is, in
// place of the preview an edit still waited for.
TEST_F(EditorSessionTest, APreviewAskedForNowIsMadeOnAWorkerInPlaceOfTheOneDue)
{
    auto session = open("one");
    source().edit("one two");
    const int readsBefore = source().textReads;
    session->previewNow();
    waitFor([&] { return !previews.empty(); });
    EXPECT_EQ(previews, std::vector<std::string> { "one two" });
    EXPECT_EQ(source().textReads, readsBefore);
    clock.advance(EditorSession::previewDelay);
    // What a preview due then would have sent has time to come.
    clock.runUntil([] { return false; }, 0s, 200ms);
    EXPECT_EQ(previews.size(), 1u) << "the preview the edit waited for was the one given";
    run(session->close());
}

TEST_F(EditorSessionTest, TypingDuringASaveStaysEditedAndIsWrittenNext)
{
    auto session = open("first", /*autosave=*/true);
    source().edit("second");
    std::optional<Outcome<void>> done;
    startDetached(session->save(/*isExplicit=*/true), [&](Outcome<void> outcome) { done.emplace(std::move(outcome)); });
    EXPECT_EQ(session->state().get(), SaveState::saving());
    EXPECT_FALSE(session->hasUnsavedWork());
    // The write is on a worker now; the person keeps typing.
    source().edit("second and third");
    EXPECT_EQ(session->state().get(), SaveState::edited());
    ASSERT_TRUE(clock.runUntil([&] { return done.has_value(); }, 100ms));
    EXPECT_EQ(readFile(path), "second");
    EXPECT_EQ(session->state().get(), SaveState::edited());
    EXPECT_TRUE(session->hasUnsavedWork());
    clock.runUntil([&] { return session->state().get() == SaveState::saved(); }, 3s);
    EXPECT_EQ(readFile(path), "second and third");
    EXPECT_EQ(session->state().get(), SaveState::saved());
}

// Edits undone back to the text last saved leave nothing unsaved: the state is saved again, closing
// asks nothing and no autosave writes; typing on makes it edited again. Texts of another size than
// the saved one are not compared.
TEST_F(EditorSessionTest, UndoneBackToTheSavedTextItIsSavedAgain)
{
    for (bool rich : { false, true }) {
        SCOPED_TRACE(rich ? "rich text" : "source");
        editors.clear();
        richEditors.clear();
        saved.clear();
        auto session = open("# Base\n", /*autosave=*/false);
        if (rich)
            run(session->showRich(ReaderAppearance()));
        auto edit = [&](std::string text) {
            if (rich) {
                richEditors[0]->type(std::move(text));
                settle();
            } else {
                source().edit(std::move(text));
            }
        };
        // The comparison runs on a worker: its answer is waited for without moving the clock.
        auto settled = [&] { waitFor([&] { return !session->isComparingWithSaved(); }); };
        edit("# Base\n\nMore\n");
        EXPECT_EQ(session->state().get(), SaveState::edited());
        edit("# Base\n");
        waitFor([&] { return session->state().get() == SaveState::saved(); });
        EXPECT_FALSE(session->closeNeedsChoice());
        edit("# Bass\n");
        settled();
        EXPECT_EQ(session->state().get(), SaveState::edited());
        EXPECT_TRUE(session->closeNeedsChoice());

        // Saved, the text saved is the one undone back to.
        run(session->save(/*isExplicit=*/true));
        EXPECT_EQ(readFile(path), "# Bass\n");
        edit("# Base\n");
        settled();
        EXPECT_EQ(session->state().get(), SaveState::edited());
        edit("# Bass\n");
        waitFor([&] { return session->state().get() == SaveState::saved(); });

        // With autosave on, the autosave the edits scheduled writes nothing once undone.
        session->autosave()->setEnabled(true);
        edit("# Bass!\n");
        edit("# Bass\n");
        waitFor([&] { return session->state().get() == SaveState::saved(); });
        clock.advance(5s);
        EXPECT_EQ(saved.size(), 1u);
        run(session->close());
    }
}

TEST_F(EditorSessionTest, ClosingAnEditedSessionWithAutosaveOffAsks)
{
    struct Case {
        EditorSession::CloseChoice choice;
        bool closes;
        std::string onDisk;
    };
    const Case cases[] = {
        { EditorSession::CloseChoice::cancel, false, "old" },
        { EditorSession::CloseChoice::dontSave, true, "old" },
        { EditorSession::CloseChoice::save, true, "new" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(int(test.choice));
        editors.clear();
        auto session = open("old", /*autosave=*/false);
        EXPECT_FALSE(session->closeNeedsChoice());
        source().edit("new");
        clock.advance(5s);
        EXPECT_TRUE(session->closeNeedsChoice());
        EXPECT_EQ(run(session->close(test.choice)), test.closes);
        EXPECT_EQ(readFile(path), test.onDisk);
        EXPECT_EQ(scopes.heldCount(), test.closes ? 0 : 1);
        run(session->close(EditorSession::CloseChoice::dontSave));
    }
}

TEST_F(EditorSessionTest, CloseWritesAnEditedSessionOnlyWithAutosaveOn)
{
    auto session = open("old", /*autosave=*/true);
    source().edit("new");
    EXPECT_FALSE(session->closeNeedsChoice());
    run(session->close());
    EXPECT_EQ(readFile(path), "new");
    clock.advance(5s);
    EXPECT_EQ(saved.size(), 1u);
}

TEST_F(EditorSessionTest, FailedAndConflictingSessionsNeedAChoiceToClose)
{
    auto session = open("mine");
    source().edit("mine, edited");
    writeFile(path, "theirs");
    run(session->save(false));
    EXPECT_EQ(session->state().get(), SaveState::conflict("theirs"));
    EXPECT_TRUE(session->closeNeedsChoice());
    run(session->close());
    EXPECT_EQ(readFile(path), "theirs");
}

TEST_F(EditorSessionTest, SavedCallbackGetsTheBytesWritten)
{
    // Windows-1252 "café", edited to a text whose Windows-1252 bytes are also valid UTF-8: the base is
    // read back as UTF-8 afterwards, and encoding it again would give other bytes.
    auto session = open("caf\xE9");
    source().edit("\xC3\x83\xC2\xA9");
    run(session->save(true));
    EXPECT_EQ(readFile(path), "\xC3\xA9");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], (Saved { "\xC3\xA9", true }));
}

TEST_F(EditorSessionTest, UnchangedSaveCallsBackOnlyWhenExplicit)
{
    auto session = open("same");
    run(session->save(false));
    EXPECT_TRUE(saved.empty());
    run(session->save(true));
    EXPECT_EQ(saved, (std::vector<Saved> { { "same", true } }));
    EXPECT_EQ(session->state().get(), SaveState::saved());
}

TEST_F(EditorSessionTest, ARepairedDocumentAsksBeforeItsBytesAreReplaced)
{
    const std::string bad = "\xEF\xBB\xBF" "a\xFF" "b";
    auto session = open(bad);
    ASSERT_TRUE(session->document()->wasRepaired());
    source().edit("a\xEF\xBF\xBD" "bc");
    // The autosave compares the text with the base on its worker before it asks.
    clock.advance(3s);
    waitFor([&] { return session->state().get().kind != SaveKind::saving; });
    EXPECT_EQ(readFile(path), bad);
    EXPECT_EQ(session->pendingRepairConsent().get(), EditorSession::PendingWrite::save);
    EXPECT_EQ(session->state().get(), SaveState::edited());
    EXPECT_TRUE(session->closeNeedsChoice());

    session->declineToReplaceRepairedBytes();
    source().edit("a\xEF\xBF\xBD" "bcd");
    clock.advance(3s);
    waitFor([&] { return session->state().get().kind != SaveKind::saving; });
    EXPECT_EQ(session->pendingRepairConsent().get(), EditorSession::PendingWrite::none);
    run(session->save(true));
    EXPECT_EQ(session->pendingRepairConsent().get(), EditorSession::PendingWrite::save);
    EXPECT_EQ(readFile(path), bad);

    run(session->agreeToReplaceRepairedBytes());
    EXPECT_EQ(readFile(path), "\xEF\xBB\xBF" "a\xEF\xBF\xBD" "bcd");
    EXPECT_EQ(session->state().get(), SaveState::saved());
    EXPECT_FALSE(session->document()->wasRepaired());
}

TEST_F(EditorSessionTest, ConflictsSettleByKeepMineTakeTheirsOrReload)
{
    auto session = open("base");
    source().edit("mine");
    writeFile(path, "theirs");
    EXPECT_FALSE(run(session->fileMatchesBase()));
    run(session->save(false));
    EXPECT_EQ(session->state().get(), SaveState::conflict("theirs"));
    // Editing a conflict keeps it, and its autosave finds the file still changed.
    source().edit("mine again");
    EXPECT_EQ(session->state().get().kind, SaveKind::conflict);
    writeFile(path, "theirs 2");
    clock.advance(3s);
    EXPECT_TRUE(clock.runUntil([&] { return session->state().get().kind != SaveKind::saving; }, 0s, 2000ms));
    EXPECT_EQ(session->state().get(), SaveState::conflict("theirs 2"));

    run(session->takeTheirs());
    EXPECT_EQ(session->state().get(), SaveState::saved());
    EXPECT_EQ(source().text(), "theirs 2");
    EXPECT_TRUE(source().replacements.back().undoable);
    EXPECT_EQ(readBack, std::vector<std::string> { "theirs 2" });
    EXPECT_TRUE(run(session->fileMatchesBase()));

    source().edit("mine 3");
    writeFile(path, "theirs 3");
    run(session->save(false));
    run(session->keepMine());
    EXPECT_EQ(readFile(path), "mine 3");
    EXPECT_EQ(session->state().get(), SaveState::saved());
    EXPECT_EQ(saved.back(), (Saved { "mine 3", true }));

    writeFile(path, "theirs 4");
    run(session->reloadFromDisk());
    EXPECT_EQ(source().text(), "theirs 4");
    EXPECT_FALSE(source().replacements.back().undoable);
}

TEST_F(EditorSessionTest, ConflictWithARemovedFileHasNoTheirs)
{
    auto session = open("text");
    fs::remove(path);
    run(session->enterConflict());
    EXPECT_EQ(session->state().get(), SaveState::conflict(std::nullopt));
    EXPECT_FALSE(run(session->fileMatchesBase()));
    std::optional<Outcome<void>> reload;
    startDetached(session->reloadFromDisk(), [&](Outcome<void> outcome) { reload.emplace(std::move(outcome)); });
    clock.runUntil([&] { return reload.has_value(); }, 0s);
    EXPECT_FALSE(reload->hasValue());
    run(session->takeTheirs());
    EXPECT_EQ(session->state().get(), SaveState::conflict(std::nullopt));
}

// The file is renamed or moved under the session: it saves at the new place, under the new
// place's scope, and writes nothing where the file was.
TEST_F(EditorSessionTest, FollowingAMoveSavesAtTheNewPlaceUnderItsScope)
{
    auto session = open("base");
    source().edit("mine");
    const auto moved = folder.path() / "moved" / "renamed.md";
    fs::create_directories(moved.parent_path());
    fs::rename(path, moved);
    FileLocation location;
    location.pointerID = session->pointerID();
    location.url = moved;
    location.scopeURL = moved.parent_path();
    run(session->follow(location));
    EXPECT_EQ(session->url(), moved);
    EXPECT_EQ(session->document()->url(), moved);
    EXPECT_EQ(session->state().get(), SaveState::edited());
    EXPECT_EQ(scopes.heldCount(), 1);
    EXPECT_TRUE(run(session->fileMatchesBase()));

    run(session->save(/*isExplicit=*/true));
    EXPECT_EQ(session->state().get(), SaveState::saved());
    EXPECT_EQ(readFile(moved), "mine");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(saved, (std::vector<Saved> { { "mine", true } }));
    run(session->close());
    EXPECT_EQ(scopes.heldCount(), 0);
}

// The old place was seen empty first (a conflict without their text); the move then settles it
// unless the file changed too.
TEST_F(EditorSessionTest, FollowingSettlesTheConflictThatOnlyTheMoveCaused)
{
    struct Case {
        const char* name;
        const char* typed;
        std::optional<std::string> thereNow;
        SaveState expected;
    };
    const Case cases[] = {
        { "edits kept, unsaved", "mine", std::nullopt, SaveState::edited() },
        { "no edits left", "base", std::nullopt, SaveState::saved() },
        { "changed at the new place too", "mine", "theirs", SaveState::conflict("theirs") },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        editors.clear();
        auto session = open("base", /*autosave=*/false);
        source().edit(testCase.typed);
        const auto moved = folder.path() / "elsewhere.md";
        fs::rename(path, moved);
        run(session->enterConflict());
        ASSERT_EQ(session->state().get(), SaveState::conflict(std::nullopt));
        if (testCase.thereNow)
            writeFile(moved, *testCase.thereNow);
        FileLocation location;
        location.url = moved;
        location.scopeURL = folder.path();
        run(session->follow(location));
        EXPECT_EQ(session->state().get(), testCase.expected);
        EXPECT_EQ(source().text(), testCase.typed);
        EXPECT_FALSE(fs::exists(path));
        run(session->close());
        fs::remove(moved);
    }
}

// The text a move's settling compares is made on a worker, not the main loop; what came while it
// was compared is not undone: typing then is an edit, and a session closed then stays as it was.
TEST_F(EditorSessionTest, AMovesSettlingComparesOnAWorkerAndYieldsToWhatCameMeanwhile)
{
    struct Case {
        const char* name;
        std::function<void(EditorSession&)> meanwhile;
        SaveState expected;
    };
    const Case cases[] = {
        { "nothing", [](EditorSession&) { }, SaveState::saved() },
        { "typing", [this](EditorSession&) { source().edit("base and more"); }, SaveState::edited() },
        { "closing", [this](EditorSession& session) { run(session.close()); }, SaveState::conflict(std::nullopt) },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        editors.clear();
        auto session = open("base");
        source().edit("base");
        const auto moved = folder.path() / "elsewhere.md";
        fs::rename(path, moved);
        run(session->enterConflict());
        ASSERT_EQ(session->state().get(), SaveState::conflict(std::nullopt));

        HeldConversion conversion(source());
        const int readsBefore = source().textReads;
        FileLocation location;
        location.url = moved;
        location.scopeURL = folder.path();
        bool followed = false;
        startDetached(session->follow(location), [&](Outcome<void>) { followed = true; });
        waitFor([&] { return conversion.held(); });
        testCase.meanwhile(*session);
        conversion.release();
        waitFor([&] { return followed; });
        EXPECT_EQ(session->state().get(), testCase.expected);
        EXPECT_EQ(source().textReads, readsBefore);
        const auto madeOn = conversion.madeOn();
        ASSERT_FALSE(madeOn.empty());
        EXPECT_NE(madeOn.front(), std::this_thread::get_id());
        run(session->close());
        fs::remove(moved);
    }
}

// Followed into the Trash (a Move to Trash of the open file): nothing is written there, by a
// save, Keep Mine or closing, even with autosave on; the typing is kept, and once the file is
// put back it is an edit again that saves where the file is.
TEST_F(EditorSessionTest, NothingIsWrittenIntoTheTrashAndTheEditsWaitForTheUndo)
{
    testing::ScopedEnvironment data { "XDG_DATA_HOME", folder.path() / "data" };
    const auto trashed = folder.path() / "data" / "Trash" / "files" / "doc.md";
    struct Case {
        const char* name;
        std::function<Task<void>(EditorSession&)> write;
    };
    const Case cases[] = {
        { "an explicit save", [](EditorSession& session) { return session.save(/*isExplicit=*/true); } },
        { "an autosave", [](EditorSession& session) { return session.save(/*isExplicit=*/false); } },
        { "Keep Mine", [](EditorSession& session) { return session.keepMine(); } },
        { "closing", [](EditorSession& session) { return session.saveIfEdited(); } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        editors.clear();
        saved.clear();
        auto session = open("base");
        source().edit("mine");
        fs::create_directories(trashed.parent_path());
        fs::rename(path, trashed);
        FileLocation location;
        location.pointerID = session->pointerID();
        location.url = trashed;
        location.scopeURL = trashed;
        run(session->follow(location));
        ASSERT_TRUE(session->isInTrash());
        EXPECT_TRUE(session->closeNeedsChoice());

        run(testCase.write(*session));
        EXPECT_EQ(session->state().get(), SaveState::failed());
        EXPECT_EQ(session->saveFailure().get(), "Couldn\u2019t save \u201cdoc.md\u201d: it is in the Trash.");
        EXPECT_EQ(readFile(trashed), "base");
        EXPECT_TRUE(saved.empty());
        EXPECT_EQ(source().text(), "mine");
        EXPECT_FALSE(run(session->close(EditorSession::CloseChoice::save)));

        fs::rename(trashed, path);
        location.url = path;
        location.scopeURL = folder.path();
        run(session->follow(location));
        EXPECT_FALSE(session->isInTrash());
        EXPECT_EQ(session->state().get(), SaveState::edited());
        run(session->save(/*isExplicit=*/true));
        EXPECT_EQ(session->state().get(), SaveState::saved());
        EXPECT_EQ(readFile(path), "mine");
        run(session->close());
    }
}

// A write the file system refuses says why, by the system's words, until a save gets through.
TEST_F(EditorSessionTest, AFailedWriteSaysWhyUntilASaveGetsThrough)
{
    struct ResetFaults {
        ~ResetFaults() { safeWriteFaults() = {}; }
    } reset;
    for (bool keepingMine : { false, true }) {
        SCOPED_TRACE(keepingMine ? "Keep Mine" : "Save");
        editors.clear();
        auto session = open("base");
        source().edit("mine");
        safeWriteFaults().refuseReplacement = true;
        safeWriteFaults().failInPlaceWriteAfter = 0;
        run(keepingMine ? session->keepMine() : session->save(/*isExplicit=*/true));
        EXPECT_EQ(session->state().get(), SaveState::failed());
        EXPECT_EQ(session->saveFailure().get(), "Couldn\u2019t save \u201cdoc.md\u201d: Input/output error.");
        EXPECT_EQ(readFile(path), "base");

        safeWriteFaults() = {};
        run(session->save(/*isExplicit=*/true));
        EXPECT_EQ(session->state().get(), SaveState::saved());
        EXPECT_EQ(session->saveFailure().get(), std::nullopt);
        EXPECT_EQ(readFile(path), "mine");
        run(session->close());
    }
}

// A read-only file in a writable folder, autosave on: each pause in the typing tries once and says
// why, nothing is written, the edits stay and closing asks; once writable it saves and keeps its mode.
TEST_F(EditorSessionTest, AReadOnlyFileIsNotSavedOverAndEachPauseTriesOnce)
{
    auto session = open("base", /*autosave=*/true);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    int attempts = 0;
    auto counting = session->state().observe([&](const SaveState& state) {
        if (state.kind == SaveState::Kind::saving)
            ++attempts;
    });
    for (int pause = 1; pause <= 2; ++pause) {
        SCOPED_TRACE(pause);
        source().edit(pause == 1 ? "mine" : "mine, more");
        clock.runUntil([&] { return session->state().get() == SaveState::failed(); }, 3s);
        clock.advance(20s);
        EXPECT_EQ(attempts, pause);
        EXPECT_EQ(session->state().get(), SaveState::failed());
        EXPECT_EQ(session->saveFailure().get(), "Couldn\u2019t save \u201cdoc.md\u201d: Permission denied.");
        EXPECT_EQ(readFile(path), "base");
        EXPECT_TRUE(session->closeNeedsChoice());
    }
    EXPECT_TRUE(saved.empty());

    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    source().edit("mine, written");
    clock.runUntil([&] { return session->state().get() == SaveState::saved(); }, 3s);
    EXPECT_EQ(readFile(path), "mine, written");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    run(session->close());
}

TEST_F(EditorSessionTest, AFailedSaveFailsUnlessItWasAConflict)
{
    // Windows-1252 cannot hold a check mark, so encoding the edit fails.
    auto session = open("caf\xE9");
    source().edit("\xE2\x9C\x93");
    run(session->save(false));
    EXPECT_EQ(session->state().get(), SaveState::failed());
    EXPECT_EQ(session->saveFailure().get(),
        "Couldn\u2019t save \u201cdoc.md\u201d: the text holds characters that its encoding, Windows-1252, cannot hold.");
    EXPECT_TRUE(session->hasUnsavedWork());
    source().edit("\xE2\x9C\x93!");
    EXPECT_EQ(session->state().get(), SaveState::edited());
    EXPECT_EQ(session->saveFailure().get(), std::nullopt);

    run(session->enterConflict());
    EXPECT_EQ(session->state().get(), SaveState::conflict("caf\xC3\xA9"));
    run(session->save(false));
    EXPECT_EQ(session->state().get(), SaveState::conflict("caf\xC3\xA9"));
    EXPECT_EQ(readFile(path), "caf\xE9");
    EXPECT_TRUE(saved.empty());
}

TEST_F(EditorSessionTest, RichEditorIsMadeOnceAndFollowsThePage)
{
    auto session = open("# Title");
    ReaderAppearance appearance;
    run(session->showRich(appearance));
    run(session->showRich(appearance));
    ASSERT_EQ(richEditors.size(), 1u);
    FakeRichEditor& rich = *richEditors[0];
    EXPECT_EQ(rich.documentURL, path);
    EXPECT_EQ(rich.loads, std::vector<std::string> { "# Title" });
    EXPECT_TRUE(session->showsRich().get());

    rich.type("# Title");
    settle();
    EXPECT_EQ(session->state().get(), SaveState::saved());
    rich.type("# Title\n\nMore");
    settle();
    EXPECT_EQ(session->state().get(), SaveState::edited());
    EXPECT_EQ(session->currentText(), "# Title\n\nMore");

    rich.page = "# Title\n\nMore, newest";
    run(session->save(true));
    EXPECT_EQ(readFile(path), "# Title\n\nMore, newest");
    run(session->showSource());
    EXPECT_FALSE(session->showsRich().get());
    EXPECT_EQ(source().text(), "# Title\n\nMore, newest");
    EXPECT_TRUE(source().replacements.back().undoable);
    run(session->showSource());
    run(session->showRich(appearance));
    EXPECT_EQ(richEditors.size(), 1u);
}

// Keys typed just before a save can still be on their way to the rich-text page: an explicit save,
// and closing, read the page once they have reached it. The page reports them as edits while the
// save waits; the save still ends saved when the file holds them.
TEST_F(EditorSessionTest, AnExplicitSaveWritesTheKeysOnTheirWayToTheRichPage)
{
    auto session = open("# Title");
    run(session->showRich(ReaderAppearance()));
    FakeRichEditor& rich = *richEditors[0];
    rich.type("# Title\n\nWo");
    settle();
    rich.keysOnTheirWay = { "# Title\n\nWor", "# Title\n\nWord" };
    run(session->save(/*isExplicit=*/true));
    settle();
    EXPECT_EQ(readFile(path), "# Title\n\nWord");
    EXPECT_EQ(session->state().get(), SaveState::saved());
    EXPECT_EQ(rich.requestsAfterKeys, 1);

    // An autosave comes after two quiet seconds: it reads the page as it is.
    rich.type("# Title\n\nWords");
    settle();
    run(session->save(/*isExplicit=*/false));
    EXPECT_EQ(rich.requestsAfterKeys, 1);
    EXPECT_EQ(readFile(path), "# Title\n\nWords");

    // A page that answers nothing holds the closing's read five seconds at most. (Autosave off
    // from here: the clock moves.)
    session->autosave()->setEnabled(false);
    rich.hangs = true;
    bool taken = false;
    startDetached(session->takeKeysOnTheirWay(), [&](Outcome<void>) { taken = true; });
    EXPECT_TRUE(clock.runUntil([&] { return taken; }, 5s));
    EXPECT_EQ(session->state().get(), SaveState::saved());
    rich.hangs = false;

    // Closing with autosave off asks about keys that had not reached the page when it was closed.
    EXPECT_FALSE(session->closeNeedsChoice());
    rich.keysOnTheirWay = { "# Title\n\nWords!" };
    run(session->takeKeysOnTheirWay());
    EXPECT_EQ(session->state().get(), SaveState::edited());
    EXPECT_TRUE(session->closeNeedsChoice());
    EXPECT_TRUE(run(session->close(EditorSession::CloseChoice::save)));
    EXPECT_EQ(readFile(path), "# Title\n\nWords!");
}

// Typing that waits in the source editor for a long text to go in is unsaved work: the state says
// edited (the text without it, the text saved, is not compared back to saved), closing with
// autosave off asks, a save waits for it and writes it, and closing's take of the keys waits for
// it. With autosave on, the autosave comes once it is in.
TEST_F(EditorSessionTest, TypingWaitingForALongTextToGoInIsEditedAndWrittenOnceIn)
{
    auto session = open("# Title", /*autosave=*/false);
    waitFor([&] { return session->wordCount().get() == 1; });
    source().editOnceFilled("Kept # Title");
    EXPECT_EQ(session->state().get(), SaveState::edited());
    EXPECT_TRUE(session->editsWaiting());
    EXPECT_TRUE(session->closeNeedsChoice());
    clock.advance(EditorSession::countDelay + EditorSession::previewDelay);
    settle();
    waitFor([&] { return !session->isComparingWithSaved(); });
    EXPECT_EQ(session->state().get(), SaveState::edited());
    EXPECT_TRUE(previews.empty());

    bool savedOnce = false;
    startDetached(session->save(/*isExplicit=*/true), [&](Outcome<void>) { savedOnce = true; });
    settle();
    EXPECT_FALSE(savedOnce);
    EXPECT_EQ(session->state().get(), SaveState::edited());
    EXPECT_EQ(readFile(path), "# Title");
    source().fillEnds();
    waitFor([&] { return savedOnce; });
    EXPECT_EQ(readFile(path), "Kept # Title");
    EXPECT_EQ(session->state().get(), SaveState::saved());
    // Counted again once in.
    clock.advance(EditorSession::countDelay);
    waitFor([&] { return session->wordCount().get() == 2; });

    bool taken = false;
    source().editOnceFilled("Kept again # Title");
    startDetached(session->takeKeysOnTheirWay(), [&](Outcome<void>) { taken = true; });
    settle();
    EXPECT_FALSE(taken);
    source().fillEnds();
    waitFor([&] { return taken; });
    EXPECT_FALSE(session->editsWaiting());
    EXPECT_EQ(session->currentText(), "Kept again # Title");

    session->autosave()->setEnabled(true);
    run(session->save(/*isExplicit=*/false));
    source().editOnceFilled("Autosaved # Title");
    EXPECT_FALSE(session->autosave()->isPending());
    clock.advance(EditorSession::autosaveDelay * 2);
    settle();
    EXPECT_EQ(readFile(path), "Kept again # Title");
    source().fillEnds();
    EXPECT_TRUE(session->autosave()->isPending());
    clock.advance(EditorSession::autosaveDelay);
    waitFor([&] { return session->state().get() == SaveState::saved(); });
    EXPECT_EQ(readFile(path), "Autosaved # Title");
}

// Turning to the rich-text editor converts the source text on a worker: what is typed meanwhile is
// what the page takes, and a turn back asked for meanwhile is the one that stands.
TEST_F(EditorSessionTest, TurningToTheRichEditorConvertsOnAWorkerAndGivesWayToWhatCameMeanwhile)
{
    struct Case {
        const char* name;
        std::function<void(EditorSession&)> meanwhile;
        bool showsRich;
        std::vector<std::string> loads;
    };
    const Case cases[] = {
        { "typing", [this](EditorSession&) { source().edit("# Title\n\nTyped"); }, true, { "# Title\n\nTyped" } },
        { "a turn back", [this](EditorSession& session) { run(session.showSource()); }, false, {} },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        editors.clear();
        richEditors.clear();
        auto session = open("# Title");
        HeldConversion conversion(source());
        const int readsBefore = source().textReads;
        bool turned = false;
        startDetached(session->showRich(ReaderAppearance()), [&](Outcome<void>) { turned = true; });
        waitFor([&] { return conversion.held(); });
        testCase.meanwhile(*session);
        conversion.release();
        waitFor([&] { return turned; });
        EXPECT_EQ(session->showsRich().get(), testCase.showsRich);
        ASSERT_EQ(richEditors.size(), 1u);
        EXPECT_EQ(richEditors[0]->loads, testCase.loads);
        EXPECT_EQ(source().textReads, readsBefore);
        for (const auto& thread : conversion.madeOn())
            EXPECT_NE(thread, std::this_thread::get_id());
        run(session->close());
    }
}

// Keys that reach the rich-text page after a switch to the source editor has read it are taken
// in, as long as the source editor still holds what the switch gave it.
TEST_F(EditorSessionTest, KeysReachingTheRichPageAfterTheSwitchAreNotLost)
{
    auto session = open("# Title");
    run(session->showRich(ReaderAppearance()));
    FakeRichEditor& rich = *richEditors[0];
    rich.type("# Title\n\nTyp");
    settle();
    run(session->showSource());
    run(session->save(true));
    EXPECT_EQ(readFile(path), "# Title\n\nTyp");

    rich.type("# Title\n\nTyped");
    settle();
    EXPECT_EQ(source().text(), "# Title\n\nTyped");
    EXPECT_TRUE(source().replacements.back().undoable);
    EXPECT_EQ(session->state().get(), SaveState::edited());

    source().edit("# Title\n\nTyped, then edited here");
    rich.type("# Title\n\nTyped!");
    settle();
    EXPECT_EQ(source().text(), "# Title\n\nTyped, then edited here");

    // Shown again and left again: what the page holds then is what counts.
    run(session->showRich(ReaderAppearance()));
    run(session->showSource());
    rich.type("# Title\n\nTyped, then edited here.");
    settle();
    EXPECT_EQ(source().text(), "# Title\n\nTyped, then edited here.");
}

// Leaving the rich text, the source editor's caret goes where the page's caret was, so typing
// carries on there; a caret past the end stops at the end, and without an answer the source
// editor keeps its own. The line the page showed at its top is kept for what shows next.
TEST_F(EditorSessionTest, TheSourceEditorTakesOverAtTheRichCaret)
{
    struct Case {
        std::optional<std::size_t> caret;
        std::size_t expected;
        std::optional<std::size_t> topLine;
    };
    const std::string text = "# Title\n\nMore text";
    auto session = open("# Title");
    EXPECT_EQ(session->richTopLineLeft(), std::nullopt) << "the rich text was never shown";
    for (const Case& each : { Case { 9, 9, 2 }, Case { 0, 0, 0 }, Case { 500, 18, std::nullopt }, Case { std::nullopt, 2, 1 } }) {
        source().setSelectedRange({ 2, 0 });
        run(session->showRich(ReaderAppearance()));
        FakeRichEditor& rich = *richEditors.back();
        rich.type(text);
        rich.caret = each.caret;
        rich.topLine = each.topLine;
        settle();
        run(session->showSource());
        EXPECT_EQ(source().text(), text);
        EXPECT_EQ(source().selectedRange(), (TextRange { each.expected, 0 }))
            << (each.caret ? std::to_string(*each.caret) : "no answer");
        EXPECT_EQ(session->richTopLineLeft(), each.topLine);
    }
}

// Keys reaching the page while the switch still asks the page where it stood are in the text the
// source editor takes: it took the text read before those questions.
TEST_F(EditorSessionTest, KeysReachingTheRichPageWhileTheSwitchAsksItAreNotLost)
{
    auto session = open("# Title");
    run(session->showRich(ReaderAppearance()));
    FakeRichEditor& rich = *richEditors[0];
    rich.type("# Title\n\nTyp");
    settle();
    rich.typingWhileCaretAsked = [&] { rich.type("# Title\n\nTyped"); };
    run(session->showSource());
    settle();
    EXPECT_EQ(source().text(), "# Title\n\nTyped");
    run(session->save(true));
    EXPECT_EQ(readFile(path), "# Title\n\nTyped");
}

TEST_F(EditorSessionTest, TheDeskTakesTheTextAndGivesItBack)
{
    auto session = open("hello world");
    source().setSelectedRange({ 5, 0 });
    SourceEditing* desk = run(session->enterDesk());
    ASSERT_NE(desk, nullptr);
    EXPECT_EQ(run(session->enterDesk()), desk);
    EXPECT_EQ(desk->selectedRange(), (TextRange { 5, 0 }));
    EXPECT_EQ(desk->editorFont(), EditorFont::menlo);
    auto& deskEditor = *editors.back();
    deskEditor.edit("hello");
    EXPECT_EQ(session->state().get(), SaveState::edited());
    EXPECT_EQ(session->currentText(), "hello");
    deskEditor.setSelectedRange({ 9, 0 });

    session->closesWithDesk = true;
    run(session->leaveDesk());
    EXPECT_FALSE(session->atDesk().get());
    EXPECT_EQ(session->desk(), nullptr);
    EXPECT_EQ(source().text(), "hello");
    EXPECT_EQ(source().selectedRange(), (TextRange { 5, 0 }));
    // Closing wrote the edit and gave the scope back.
    EXPECT_EQ(readFile(path), "hello");
    EXPECT_EQ(scopes.heldCount(), 0);
    run(session->leaveDesk());
}

TEST_F(EditorSessionTest, WithTheRichEditorTheDeskCaretStartsAtTheEnd)
{
    auto session = open("abc");
    run(session->showRich(ReaderAppearance()));
    SourceEditing* desk = run(session->enterDesk());
    EXPECT_EQ(desk->selectedRange(), (TextRange { 3, 0 }));
}

TEST_F(EditorSessionTest, FinishingWaitsForTheRunningSaveAndWritesAPendingOne)
{
    auto session = open("a");
    source().edit("b");
    EXPECT_TRUE(session->autosave()->isPending());
    run(session->finishSaving());
    EXPECT_EQ(readFile(path), "b");
    EXPECT_EQ(session->state().get(), SaveState::saved());
    EXPECT_FALSE(session->hasUnsavedWork());
}

TEST_F(EditorSessionTest, StatusLabels)
{
    EXPECT_EQ(statusLabel(SaveState::saved()), "Saved");
    EXPECT_EQ(statusLabel(SaveState::saving()), "Saving…");
    EXPECT_EQ(statusLabel(SaveState::failed()), "Not saved");
    EXPECT_EQ(statusLabel(SaveState::conflict("x")), "Not saved. The file changed on disk.");
    EXPECT_EQ(SaveState::conflict(std::nullopt), SaveState::conflict(std::nullopt));
    EXPECT_NE(SaveState::conflict("a"), SaveState::conflict(std::nullopt));
}

}
}
