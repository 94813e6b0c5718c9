#include <EditorKit/EditorSession.h>

#include <EditorKit/SaveFailure.h>
#include <EditorKit/Utf16.h>
#include <FileAccessKit/CoordinatedFile.h>
#include <FileAccessKit/DecodedText.h>
#include <FileAccessKit/ScopeManager.h>
#include <FileAccessKit/Trash.h>
#include <PlatformKit/CallbackAwaiter.h>
#include <PlatformKit/Sha256.h>
#include <PlatformKit/WorkerPool.h>
#include <ProjectKit/FileLocation.h>
#include <RenderKit/ReaderAppearance.h>
#include <RenderKit/TextStatistics.h>

#include <algorithm>
#include <utility>

namespace ostrel {

namespace {

using Kind = SaveState::Kind;

// A file read for editing, with the bytes its owner is told about (the text encoded again).
struct ReadDocument {
    std::shared_ptr<DocumentSession> document;
    std::optional<std::string> bytes;
};

// A file read to be edited; the bytes of the file are not needed to open it.
std::shared_ptr<DocumentSession> openDocument(std::filesystem::path url, std::shared_ptr<const std::string> shown)
{
    return std::make_shared<DocumentSession>(std::move(url), std::move(shown));
}

ReadDocument readDocument(std::filesystem::path url)
{
    ReadDocument read;
    read.document = std::make_shared<DocumentSession>(std::move(url));
    try {
        const auto bytes = read.document->encodedBase();
        read.bytes.emplace(bytes.begin(), bytes.end());
    } catch (const DocumentFormat::EncodeError&) {
    }
    return read;
}

struct SaveResult {
    DocumentSession::SaveOutcome outcome;
    // What the owner is told was written: the bytes of a save, or the base encoded for an explicit
    // save that had nothing to write.
    std::optional<EditorSession::WrittenBytes> written;
    // Nothing was written: the text would replace the repaired base, which needs the user's consent.
    bool awaitsConsent = false;
    // The size of the text written, now the base.
    std::optional<std::size_t> baseSize;
};

// Converts the text and writes it, all on the worker; `unlessRepairConsent` stops short of a write
// that would change the base.
SaveResult saveDocument(std::shared_ptr<DocumentSession> document, std::function<std::shared_ptr<const std::string>()> convert,
    bool force, bool isExplicit, bool unlessRepairConsent)
{
    auto text = convert();
    // What the conversion holds of the editor's text is let go of before the write.
    convert = nullptr;
    SaveResult result;
    const auto size = text->size();
    if (unlessRepairConsent && !document->isBaseText(*text)) {
        result.awaitsConsent = true;
        return result;
    }
    // The text goes to the document shared, not copied: a long text is not held twice while it is
    // written, nor after, when the preview shows the same text.
    document->update(std::move(text));
    result.outcome = document->save(force);
    auto& outcome = result.outcome;
    if (outcome.kind == DocumentSession::SaveOutcome::Kind::saved) {
        result.baseSize = size;
        result.written = EditorSession::WrittenBytes { std::move(outcome.written), outcome.writtenHash };
    } else if (outcome.kind == DocumentSession::SaveOutcome::Kind::unchanged && isExplicit) {
        try {
            const auto bytes = document->encodedBase();
            result.written = EditorSession::WrittenBytes { std::string(bytes.begin(), bytes.end()),
                sha256Digest(std::span<const std::uint8_t>(bytes)) };
        } catch (const DocumentFormat::EncodeError&) {
        }
    }
    return result;
}

// Puts the text shown in the document; whether it differs from the base.
bool takeText(std::shared_ptr<DocumentSession> document, std::function<std::string()> convert)
{
    document->update(convert());
    return document->hasChanges();
}

bool holdsBase(std::shared_ptr<DocumentSession> document, std::function<std::string()> convert)
{
    const std::string text = convert();
    convert = nullptr;
    return document->isBaseText(text);
}

bool documentHolds(std::shared_ptr<DocumentSession> document, std::function<std::string()> convert)
{
    const std::string text = convert();
    convert = nullptr;
    return document->withText([&](const std::string& written) { return written == text; });
}

std::optional<std::string> readTheirs(std::filesystem::path url)
{
    try {
        return DecodedText::decode(CoordinatedFile::read(url)).text();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The base's hash is read here, not on the main loop: a save running on another worker holds the
// document for its write. It is read before the file, so that a write under way when this began is
// waited for and its bytes are the ones compared, as the file then holds them.
bool fileHashes(std::filesystem::path url, std::shared_ptr<DocumentSession> document)
{
    try {
        const auto expected = document->baseHash();
        return CoordinatedFile::sha256(url) == expected;
    } catch (const std::exception&) {
        return false;
    }
}

// Awaits one answer of the rich page (its markdown, its caret); the reply comes through the
// main loop. Given a clock, the wait ends with no answer after `limit`: a page that hangs holds
// nothing up for longer.
template<typename Value, void (RichTextEditing::*request)(std::function<void(std::optional<Value>)>)>
class PageReply {
public:
    explicit PageReply(RichTextEditing& rich, Clock* clock = nullptr, Duration limit = {})
        : m_rich(rich)
        , m_clock(clock)
        , m_limit(limit)
    {
    }
    ~PageReply()
    {
        if (m_state && m_state->resumer)
            m_state->resumer->abandon();
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state = std::make_shared<State>();
        m_state->resumer = std::make_shared<detail::Resumer>(handle);
        if (m_clock) {
            m_timer = m_clock->schedule(m_limit, [state = m_state] {
                if (!std::exchange(state->answered, true))
                    MainLoop::post([state] { state->resumer->resume(); });
            });
        }
        (m_rich.*request)([state = m_state](std::optional<Value> value) {
            if (std::exchange(state->answered, true))
                return;
            state->value = std::move(value);
            MainLoop::post([state] { state->resumer->resume(); });
        });
    }
    std::optional<Value> await_resume()
    {
        m_timer.cancel();
        return std::move(m_state->value);
    }

private:
    struct State {
        std::shared_ptr<detail::Resumer> resumer;
        std::optional<Value> value;
        bool answered = false;
    };
    RichTextEditing& m_rich;
    Clock* m_clock;
    Duration m_limit;
    Timer m_timer;
    std::shared_ptr<State> m_state;
};

using MarkdownReply = PageReply<std::string, &RichTextEditing::requestMarkdown>;
using MarkdownAfterKeysReply = PageReply<std::string, &RichTextEditing::requestMarkdownAfterKeys>;
using CaretReply = PageReply<std::size_t, &RichTextEditing::requestCaret>;
using TopLineReply = PageReply<std::size_t, &RichTextEditing::requestTopLine>;

// Awaits the edits waiting in the source editor for its long text to go in.
CallbackAwaiter editsIn(SourceEditing& editor)
{
    return CallbackAwaiter([&editor](std::function<void()> resume) { editor.whenEditsIn([resume] { MainLoop::post(resume); }); },
        !editor.holdsEditsWaiting());
}

Task<void> autosaveSession(std::weak_ptr<EditorSession> weak)
{
    if (auto session = weak.lock())
        co_await session->save(/*isExplicit=*/false);
}

}

std::string_view statusLabel(const SaveState& state)
{
    switch (state.kind) {
    case Kind::saved:
        return "Saved";
    case Kind::edited:
        return "Edited";
    case Kind::saving:
        return "Saving…";
    case Kind::failed:
        return "Not saved";
    case Kind::conflict:
        return "Not saved. The file changed on disk.";
    }
    return "Saved";
}

const Logger& EditorSession::logger()
{
    static const Logger logger(LogCategory::open);
    return logger;
}

EditorSession::EditorSession(const FileLocation& location, std::shared_ptr<DocumentSession> document, ScopeLease lease,
    Environment environment)
    : m_pointerID(location.pointerID)
    , m_url(location.url)
    , m_document(std::move(document))
    , m_environment(std::move(environment))
    , m_lease(std::move(lease))
    , m_inTrash(Trash::isInTrash(m_url))
{
    m_failureEnds = m_state.observe([this](const SaveState& state) {
        if (state.kind != Kind::failed)
            m_saveFailure.set(std::nullopt);
    });
}

EditorSession::~EditorSession() = default;

Task<std::shared_ptr<EditorSession>> EditorSession::open(FileLocation location, EditorFont editorFont, double fontSize,
    bool autosave, Environment environment, std::shared_ptr<const std::string> shown)
{
    if (!environment.clock)
        environment.clock = &Clock::system();
    if (!environment.pool)
        environment.pool = &WorkerPool::shared();
    ScopeManager& scopes = environment.scopes ? *environment.scopes : ScopeManager::shared();
    ScopeLease lease = scopes.acquire(location.scopeURL);
    std::shared_ptr<DocumentSession> document;
    try {
        document = co_await onWorker(*environment.pool, openDocument, location.url, std::move(shown));
    } catch (...) {
        lease.end();
        throw;
    }
    std::shared_ptr<EditorSession> session(new EditorSession(location, document, std::move(lease), std::move(environment)));
    // The editor's buffer is the only other copy of the text.
    session->m_controller = document->withText(
        [&](const std::string& text) { return session->m_environment.makeSourceEditor(text, editorFont, fontSize); });
    std::weak_ptr<EditorSession> weak = session;
    session->m_autosave = std::make_unique<Autosave>(*session->m_environment.clock, autosaveDelay, /*isEnabled=*/true,
        [weak] { return autosaveSession(weak); });
    session->m_controller->setOnTextChange([weak] {
        if (auto session = weak.lock())
            session->textDidChange();
    });
    session->m_savedSize = document->withText([](const std::string& text) { return text.size(); });
    // The text just read is counted where it is, not copied for the count.
    session->countWords(document->unchangedText());
    session->m_autosave->setEnabled(autosave);
    co_return session;
}

std::string EditorSession::currentText() const
{
    if (m_atDesk.get() && m_desk)
        return m_desk->text();
    if (m_showsRich.get())
        return *m_richText;
    return m_controller->text();
}

std::function<std::string()> EditorSession::currentTextConversion() const
{
    if (m_atDesk.get() && m_desk)
        return m_desk->textConversion();
    if (m_showsRich.get())
        return [text = m_richText] { return *text; };
    return m_controller->textConversion();
}

std::size_t EditorSession::currentTextSize() const
{
    if (m_atDesk.get() && m_desk)
        return m_desk->textSize();
    if (m_showsRich.get())
        return m_richText->size();
    return m_controller->textSize();
}

Task<std::string> EditorSession::latestText(bool afterKeys)
{
    if (m_atDesk.get() && m_desk)
        co_return m_desk->text();
    if (m_showsRich.get() && m_rich) {
        auto self = shared_from_this();
        // Each awaited in a statement of its own: the compiler mishandles a co_await in a conditional.
        std::optional<std::string> markdown;
        if (afterKeys)
            markdown = co_await MarkdownAfterKeysReply(*m_rich);
        else
            markdown = co_await MarkdownReply(*m_rich);
        if (markdown)
            setRichText(std::move(*markdown));
        co_return *m_richText;
    }
    co_return currentText();
}

Task<void> EditorSession::takeKeysOnTheirWay()
{
    auto self = shared_from_this();
    co_await editsIn(*m_controller);
    if (!m_showsRich.get() || !m_rich || (m_atDesk.get() && m_desk))
        co_return;
    // The page holds a read for the keys three seconds at most; a page that answers nothing (hung)
    // does not keep a window from closing.
    auto markdown = co_await MarkdownAfterKeysReply(*m_rich, m_environment.clock, std::chrono::seconds(5));
    if (m_closed || !m_showsRich.get() || !markdown || *markdown == *m_richText)
        co_return;
    setRichText(std::move(*markdown));
    textDidChange();
}

Task<std::function<std::shared_ptr<const std::string>()>> EditorSession::textToWrite(bool afterKeys)
{
    if (m_showsRich.get() && !(m_atDesk.get() && m_desk)) {
        auto text = std::make_shared<const std::string>(co_await latestText(afterKeys));
        co_return [text = std::move(text)] { return text; };
    }
    if (m_converted && m_convertedRevision == m_textRevision) {
        co_return [text = std::shared_ptr<const std::string>(std::exchange(m_converted, nullptr))] { return text; };
    }
    co_return [convert = currentTextConversion()] { return std::make_shared<const std::string>(convert()); };
}

void EditorSession::keepConverted(std::shared_ptr<std::string> text, std::uint64_t revision)
{
    if (revision != m_textRevision)
        return;
    m_converted = std::move(text);
    m_convertedRevision = revision;
}

Task<bool> EditorSession::wroteCurrentText(std::uint64_t revision)
{
    if (m_textRevision == revision)
        co_return true;
    auto self = shared_from_this();
    const auto comparing = m_textRevision;
    const bool same = co_await onWorker(*m_environment.pool, documentHolds, m_document, currentTextConversion());
    co_return same && m_textRevision == comparing;
}

void EditorSession::textDidChange()
{
    ++m_textRevision;
    switch (m_state.get().kind) {
    case Kind::saved:
    case Kind::saving:
    case Kind::failed:
        m_state.set(SaveState::edited());
        break;
    case Kind::edited:
    case Kind::conflict:
        break;
    }
    // Typing that waits for a long text to go in: the change it makes once in brings the autosave,
    // the preview and the count. The text without it is not the text to compare or write.
    if (editsWaiting() && !m_showsRich.get() && !(m_atDesk.get() && m_desk))
        return;
    if (m_autosave)
        m_autosave->schedule();
    m_converted.reset();
    ++m_previewRequest;
    std::weak_ptr<EditorSession> weak = weak_from_this();
    m_preview = m_environment.clock->schedule(previewDelay, [weak] {
        if (auto session = weak.lock())
            session->preview();
    });
    m_counting = m_environment.clock->schedule(countDelay, [weak] {
        if (auto session = weak.lock())
            session->countWords();
    });
    // Undone back to the text last saved: nothing is unsaved. Only a text of the saved size is compared.
    if (m_state.get().kind == Kind::edited && currentTextSize() == m_savedSize)
        compareWithSaved();
}

void EditorSession::compareWithSaved()
{
    if (m_comparingSaved) {
        m_compareAgain = true;
        return;
    }
    m_comparingSaved = true;
    std::weak_ptr<EditorSession> weak = weak_from_this();
    m_environment.pool->run([document = m_document, convert = currentTextConversion()]() mutable {
            return holdsBase(std::move(document), std::move(convert));
        },
        [weak, revision = m_textRevision](Outcome<bool> same) {
            auto session = weak.lock();
            if (!session)
                return;
            session->m_comparingSaved = false;
            // A save begun meanwhile changes what was saved, and settles the state itself.
            if (same.hasValue() && same.value() && revision == session->m_textRevision && session->m_savesRunning == 0
                && !session->m_closed && session->m_state.get().kind == Kind::edited) {
                if (session->m_autosave)
                    session->m_autosave->cancel();
                session->m_state.set(SaveState::saved());
            }
            if (std::exchange(session->m_compareAgain, false) && session->m_state.get().kind == Kind::edited
                && session->currentTextSize() == session->m_savedSize)
                session->compareWithSaved();
        });
}

void EditorSession::preview()
{
    if (!onPreview)
        return;
    // Converting a long text held the main loop for as long as a few frames.
    const auto request = ++m_previewRequest;
    const auto revision = m_textRevision;
    std::weak_ptr<EditorSession> weak = weak_from_this();
    m_environment.pool->run([convert = currentTextConversion()] { return std::make_shared<std::string>(convert()); },
        [weak, request, revision](Outcome<std::shared_ptr<std::string>> text) {
            auto session = weak.lock();
            // A later text was asked for, or this one was given up: an earlier version never
            // replaces a later one.
            if (!session || !text.hasValue() || session->m_previewRequest != request || session->m_textRevision != revision
                || !session->onPreview)
                return;
            // The count and the autosave that follow read the same text: a long text is converted once.
            session->keepConverted(text.value(), revision);
            session->onPreview(SharedText(std::shared_ptr<const std::string>(text.value())));
        });
}

void EditorSession::previewNow()
{
    m_preview.cancel();
    preview();
}

void EditorSession::cancelPreview()
{
    m_preview.cancel();
    ++m_previewRequest;
}

void EditorSession::countWords(std::shared_ptr<const std::string> text)
{
    // One count at a time: counts of a long text that overlap on a busy machine each hold copies of
    // it, and only the last one is shown. One asked for meanwhile runs when this one is done, on the
    // text as it is then.
    if (m_countRunning) {
        m_countAgain = true;
        return;
    }
    m_countRunning = true;
    std::weak_ptr<EditorSession> weak = weak_from_this();
    if (!text && m_converted && m_convertedRevision == m_textRevision)
        text = m_converted;
    // Without a text converted already, the count converts the text itself, on its worker.
    std::function<std::string()> convert;
    if (!text)
        convert = currentTextConversion();
    struct Counted {
        int words = 0;
        std::shared_ptr<std::string> converted;
    };
    m_environment.pool->run([text = std::move(text), convert = std::move(convert)] {
            if (!convert)
                return Counted { TextStatistics(*text).words, nullptr };
            auto converted = std::make_shared<std::string>(convert());
            return Counted { TextStatistics(*converted).words, std::move(converted) };
        },
        [weak, revision = m_textRevision](Outcome<Counted> counted) {
            auto session = weak.lock();
            if (!session)
                return;
            session->m_countRunning = false;
            if (counted.hasValue()) {
                session->m_wordCount.set(counted.value().words);
                // Kept only for an autosave that will write it.
                if (counted.value().converted && session->m_autosave && session->m_autosave->isPending())
                    session->keepConverted(std::move(counted.value().converted), revision);
            }
            if (std::exchange(session->m_countAgain, false))
                session->countWords();
        });
}

bool EditorSession::asksRepairConsent() const
{
    return !m_repairAgreed && m_document->wasRepaired();
}

void EditorSession::awaitRepairConsent(PendingWrite write, bool isExplicit)
{
    if (isExplicit || !m_repairDeclined)
        m_pendingRepairConsent.set(write);
}

void EditorSession::endSave()
{
    if (--m_savesRunning > 0)
        return;
    for (auto& resume : std::exchange(m_savesDoneWaiters, {}))
        resume();
}

Task<void> EditorSession::save(bool isExplicit)
{
    auto self = shared_from_this();
    // Typing that waits for a long text to go in is written with it.
    co_await editsIn(*m_controller);
    if (m_state.get().kind == Kind::saving)
        co_return;
    if (m_inTrash) {
        refuseWriteInTrash("Save");
        co_return;
    }
    const SaveState previous = m_state.get();
    m_state.set(SaveState::saving());
    beginSave();
    std::optional<SaveResult> result;
    std::uint64_t revision = 0;
    const auto savedTo = m_url;
    try {
        // An explicit save writes the keys pressed just before it, still on their way to the
        // rich-text page; an autosave comes after two quiet seconds and need not wait.
        auto text = co_await textToWrite(/*afterKeys=*/isExplicit);
        revision = m_textRevision;
        // A long text is converted, compared and written on the worker, not on the main loop.
        result = co_await onWorker(*m_environment.pool, saveDocument, m_document, std::move(text), /*force=*/false, isExplicit,
            asksRepairConsent());
    } catch (const Cancelled&) {
        if (m_state.get().kind == Kind::saving)
            m_state.set(SaveState::edited());
        endSave();
        throw;
    } catch (const std::exception& error) {
        logger().error("Save failed: %{public}s", error.what());
        if (m_state.get().kind == Kind::saving || m_state.get().kind == Kind::edited) {
            if (previous.kind == Kind::conflict)
                m_state.set(previous);
            else
                fail(saveFailureText(savedTo, error));
        }
        endSave();
        co_return;
    }
    if (result->awaitsConsent) {
        awaitRepairConsent(PendingWrite::save, isExplicit);
        if (m_state.get().kind == Kind::saving)
            m_state.set(previous);
        endSave();
        co_return;
    }
    auto& outcome = result->outcome;
    if (result->baseSize)
        m_savedSize = *result->baseSize;
    if (outcome.kind == DocumentSession::SaveOutcome::Kind::conflict && m_url != savedTo) {
        // The file moved while it was being written: the write found nothing at the old place,
        // so it is made again at the new one.
        if (m_state.get().kind == Kind::saving)
            m_state.set(previous.kind == Kind::conflict ? previous : SaveState::edited());
        endSave();
        co_await save(isExplicit);
        co_return;
    }
    if (outcome.kind == DocumentSession::SaveOutcome::Kind::conflict) {
        m_state.set(SaveState::conflict(std::move(outcome.theirs)));
        endSave();
        co_return;
    }
    // Typing that arrived while the write ran is not in the file: it stays edited and its
    // autosave (scheduled by the edit) writes it. An edit the rich-text page reported while the
    // save read it may be in the file already: the text shown then says which.
    if (m_state.get().kind == Kind::saving || m_state.get().kind == Kind::edited) {
        bool current = false;
        try {
            current = co_await wroteCurrentText(revision);
        } catch (const Cancelled&) {
            endSave();
            throw;
        } catch (const std::exception&) {
        }
        if (m_state.get().kind == Kind::saving || m_state.get().kind == Kind::edited) {
            settle(current);
        }
    }
    if (result->written && onSaved)
        onSaved(std::move(*result->written), isExplicit);
    endSave();
}

void EditorSession::settle(bool saved)
{
    if (saved) {
        m_state.set(SaveState::saved());
        return;
    }
    m_state.set(SaveState::edited());
    if (m_autosave)
        m_autosave->schedule();
}

void EditorSession::refuseWriteInTrash(const char* what)
{
    logger().error("%{public}s refused: the file is in the Trash", what);
    m_refusedInTrash = true;
    if (m_state.get().kind != Kind::conflict)
        fail(saveRefusedInTrashText(m_url));
}

void EditorSession::fail(std::string reason)
{
    m_saveFailure.set(std::move(reason));
    m_state.set(SaveState::failed());
}

Task<void> EditorSession::keepMine()
{
    auto self = shared_from_this();
    co_await editsIn(*m_controller);
    if (m_inTrash) {
        refuseWriteInTrash("Keep Mine");
        co_return;
    }
    if (asksRepairConsent()) {
        awaitRepairConsent(PendingWrite::keepMine, /*isExplicit=*/true);
        co_return;
    }
    beginSave();
    std::optional<SaveResult> result;
    bool current = false;
    try {
        auto text = co_await textToWrite(/*afterKeys=*/true);
        const auto revision = m_textRevision;
        result = co_await onWorker(*m_environment.pool, saveDocument, m_document, std::move(text), /*force=*/true,
            /*isExplicit=*/true, /*unlessRepairConsent=*/false);
        current = co_await wroteCurrentText(revision);
    } catch (const Cancelled&) {
        endSave();
        throw;
    } catch (const std::exception& error) {
        if (!result) {
            logger().error("Keep Mine failed: %{public}s", error.what());
            fail(saveFailureText(m_url, error));
            endSave();
            co_return;
        }
    }
    if (result->baseSize)
        m_savedSize = *result->baseSize;
    settle(current);
    if (onSaved && result->written)
        onSaved(std::move(*result->written), true);
    endSave();
}

void EditorSession::adoptFromDisk(std::shared_ptr<DocumentSession> fresh, bool undoable)
{
    const std::string text = fresh->text();
    m_document->adopt(*fresh);
    m_savedSize = text.size();
    m_repairAgreed = false;
    m_repairDeclined = false;
    m_pendingRepairConsent.set(PendingWrite::none);
    ++m_textRevision;
    m_controller->setText(text, undoable);
    if (m_desk)
        m_desk->setText(text, undoable);
    if (m_showsRich.get()) {
        setRichText(text);
        if (m_rich)
            m_rich->load(*m_richText);
    }
    m_state.set(SaveState::saved());
    countWords();
}

Task<void> EditorSession::takeTheirs()
{
    auto self = shared_from_this();
    ReadDocument read;
    try {
        read = co_await onWorker(*m_environment.pool, readDocument, m_url);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception& error) {
        logger().error("Take Theirs failed: %{public}s", error.what());
        co_return;
    }
    adoptFromDisk(read.document, /*undoable=*/true);
    if (read.bytes && onReadFromDisk)
        onReadFromDisk(*read.bytes);
}

Task<void> EditorSession::reloadFromDisk()
{
    auto self = shared_from_this();
    ReadDocument read = co_await onWorker(*m_environment.pool, readDocument, m_url);
    adoptFromDisk(read.document, /*undoable=*/false);
    if (read.bytes && onReadFromDisk)
        onReadFromDisk(*read.bytes);
}

Task<void> EditorSession::enterConflict()
{
    auto self = shared_from_this();
    auto theirs = co_await onWorker(*m_environment.pool, readTheirs, m_url);
    m_state.set(SaveState::conflict(std::move(theirs)));
}

Task<bool> EditorSession::fileMatchesBase()
{
    auto self = shared_from_this();
    co_return co_await onWorker(*m_environment.pool, fileHashes, m_url, m_document);
}

Task<void> EditorSession::follow(FileLocation location)
{
    auto self = shared_from_this();
    if (location.url != m_url) {
        if (m_lease) {
            ScopeManager& scopes = m_environment.scopes ? *m_environment.scopes : ScopeManager::shared();
            ScopeLease lease = scopes.acquire(location.scopeURL);
            m_lease->end();
            m_lease = std::move(lease);
        }
        m_url = location.url;
        m_document->relocate(m_url);
        if (m_rich)
            m_rich->setDocumentURL(m_url);
        m_inTrash = Trash::isInTrash(m_url);
    }
    if (!m_inTrash && std::exchange(m_refusedInTrash, false) && m_state.get().kind == Kind::failed)
        co_await settleWithTextShown(Kind::failed);
    // A conflict raised when the file vanished from the old place before the session heard of the
    // move (or, at the same place, before it came back as it was) is over once the file holds the
    // base again.
    if (m_state.get().kind != Kind::conflict)
        co_return;
    const auto followed = m_url;
    const bool unchanged = co_await fileMatchesBase();
    if (m_url != followed || m_state.get().kind != Kind::conflict)
        co_return;
    if (!unchanged) {
        co_await enterConflict();
        co_return;
    }
    co_await settleWithTextShown(Kind::conflict);
}

Task<void> EditorSession::settleWithTextShown(Kind settling)
{
    auto self = shared_from_this();
    const auto revision = m_textRevision;
    const bool changed = co_await onWorker(*m_environment.pool, takeText, m_document, currentTextConversion());
    if (m_closed || m_state.get().kind != settling)
        co_return;
    settle(!changed && m_textRevision == revision);
}

bool EditorSession::hasUnsavedWork() const
{
    const auto kind = m_state.get().kind;
    return kind == Kind::edited || kind == Kind::failed || kind == Kind::conflict;
}

Task<void> EditorSession::saveIfEdited()
{
    auto self = shared_from_this();
    if (m_state.get().kind == Kind::edited && m_autosave)
        co_await m_autosave->saveNow();
}

bool EditorSession::closeNeedsChoice() const
{
    switch (m_state.get().kind) {
    case Kind::saved:
    case Kind::saving:
        return false;
    case Kind::failed:
    case Kind::conflict:
        return true;
    case Kind::edited:
        if (m_inTrash || !m_autosave || !m_autosave->isEnabled())
            return true;
        // The autosave of a repaired document waits for consent, so close() would not write it.
        return m_document->wasRepaired() && !m_repairAgreed;
    }
    return false;
}

Task<void> EditorSession::close()
{
    auto self = shared_from_this();
    cancelPreview();
    co_await saveIfEdited();
    m_closed = true;
    if (m_autosave)
        m_autosave->cancel();
    if (m_lease) {
        m_lease->end();
        m_lease.reset();
    }
}

Task<bool> EditorSession::close(CloseChoice choice)
{
    auto self = shared_from_this();
    switch (choice) {
    case CloseChoice::cancel:
        co_return false;
    case CloseChoice::save:
        co_await save(/*isExplicit=*/true);
        if (hasUnsavedWork() || m_state.get().kind == Kind::saving)
            co_return false;
        co_await close();
        co_return true;
    case CloseChoice::dontSave:
        m_closed = true;
        cancelPreview();
        if (m_autosave)
            m_autosave->cancel();
        if (m_lease) {
            m_lease->end();
            m_lease.reset();
        }
        co_return true;
    }
    co_return false;
}

Task<void> EditorSession::finishSaving()
{
    auto self = shared_from_this();
    if (m_autosave && m_autosave->isPending())
        co_await saveIfEdited();
    while (m_savesRunning > 0)
        co_await postedWhenCalled(m_savesDoneWaiters);
}

Task<void> EditorSession::agreeToReplaceRepairedBytes()
{
    auto self = shared_from_this();
    const auto pending = m_pendingRepairConsent.get();
    m_repairAgreed = true;
    m_repairDeclined = false;
    m_pendingRepairConsent.set(PendingWrite::none);
    if (pending == PendingWrite::save)
        co_await save(/*isExplicit=*/true);
    else if (pending == PendingWrite::keepMine)
        co_await keepMine();
}

void EditorSession::declineToReplaceRepairedBytes()
{
    m_repairDeclined = true;
    m_pendingRepairConsent.set(PendingWrite::none);
}

void EditorSession::richEdited()
{
    if (!m_rich)
        return;
    if (!m_showsRich.get()) {
        lateRichEdit();
        return;
    }
    std::weak_ptr<EditorSession> weak = weak_from_this();
    m_rich->requestMarkdown([weak](std::optional<std::string> markdown) {
        auto session = weak.lock();
        if (!session || !session->m_rich)
            return;
        // The page was left while it was read: the edit is a late one.
        if (!session->m_showsRich.get()) {
            session->takeLateRichText(std::move(markdown));
            return;
        }
        if (markdown && *markdown != *session->m_richText) {
            session->setRichText(std::move(*markdown));
            session->textDidChange();
        }
    });
}

// Keys typed just before a switch to the source editor can still be on their way to the page
// when the switch reads it; they reach the page after it. They are taken in as long as the
// source editor holds exactly what the switch gave it. Only input changes the page's document:
// loading a text into it reports no edit.
void EditorSession::lateRichEdit()
{
    if (!m_textLeavingRich || m_atDesk.get())
        return;
    std::weak_ptr<EditorSession> weak = weak_from_this();
    m_rich->requestMarkdown([weak](std::optional<std::string> markdown) {
        if (auto session = weak.lock())
            session->takeLateRichText(std::move(markdown));
    });
}

void EditorSession::takeLateRichText(std::optional<std::string> markdown)
{
    if (!markdown || m_showsRich.get() || m_atDesk.get() || !m_textLeavingRich)
        return;
    if (m_controller->text() != *m_textLeavingRich || *markdown == *m_textLeavingRich)
        return;
    m_controller->setText(*markdown, /*undoable=*/true);
    m_textLeavingRich = m_controller->text();
    textDidChange();
}

Task<void> EditorSession::showRich(ReaderAppearance appearance)
{
    if (m_showsRich.get())
        co_return;
    if (!m_rich) {
        if (!m_environment.makeRichEditor)
            co_return;
        m_rich = m_environment.makeRichEditor(appearance);
        if (!m_rich)
            co_return;
        m_rich->setDocumentURL(m_url);
        std::weak_ptr<EditorSession> weak = weak_from_this();
        m_rich->setOnEdit([weak] {
            if (auto session = weak.lock())
                session->richEdited();
        });
    }
    // A long text is converted on a worker; typing meanwhile has it converted again, so that the
    // page never takes an older text, and a turn asked for meanwhile is the one that stands.
    auto self = shared_from_this();
    const auto turn = ++m_surfaceTurn;
    std::string text;
    for (;;) {
        const auto revision = m_textRevision;
        text = co_await onWorker(*m_environment.pool, m_controller->textConversion());
        if (turn != m_surfaceTurn || m_showsRich.get())
            co_return;
        if (revision == m_textRevision)
            break;
    }
    setRichText(std::move(text));
    m_textLeavingRich.reset();
    m_showsRich.set(true);
    m_rich->load(*m_richText);
}

void EditorSession::setRichText(std::string text)
{
    m_richText = std::make_shared<const std::string>(std::move(text));
}

Task<void> EditorSession::showSource()
{
    ++m_surfaceTurn;
    if (!m_showsRich.get())
        co_return;
    auto self = shared_from_this();
    std::string text = co_await latestText();
    // The source editor takes over where the caret stood in the rich text, so typing carries on
    // there; without an answer, where its own caret was.
    std::optional<std::size_t> caret;
    // What shows next opens where the page stood.
    m_richTopLineLeft.reset();
    if (m_rich) {
        caret = co_await CaretReply(*m_rich);
        m_richTopLineLeft = co_await TopLineReply(*m_rich);
    }
    // Keys that reached the page while it was asked where it stood have been read since.
    if (m_richText && *m_richText != text)
        text = *m_richText;
    m_showsRich.set(false);
    ++m_textRevision;
    m_controller->setText(text, /*undoable=*/true);
    m_textLeavingRich = m_controller->text();
    if (caret)
        m_controller->setSelectedRange({ std::min(*caret, utf16Length(text)), 0 });
}

Task<SourceEditing*> EditorSession::enterDesk()
{
    if (m_atDesk.get() && m_desk)
        co_return m_desk.get();
    auto self = shared_from_this();
    const std::string text = co_await latestText();
    std::size_t caret = utf16Length(text);
    if (!m_showsRich.get())
        caret = std::min(caret, m_controller->selectedRange().location);
    m_desk = m_environment.makeSourceEditor(text, m_controller->editorFont(), m_controller->fontSize());
    m_desk->setSelectedRange({ caret, 0 });
    std::weak_ptr<EditorSession> weak = weak_from_this();
    m_desk->setOnTextChange([weak] {
        if (auto session = weak.lock())
            session->textDidChange();
    });
    m_atDesk.set(true);
    co_return m_desk.get();
}

Task<void> EditorSession::leaveDesk()
{
    if (!m_atDesk.get() || !m_desk)
        co_return;
    auto self = shared_from_this();
    const std::string text = m_desk->text();
    const std::size_t start = m_desk->selectedRange().location;
    m_atDesk.set(false);
    m_desk.reset();
    ++m_textRevision;
    m_controller->setText(text, /*undoable=*/true);
    m_controller->setSelectedRange({ std::min(start, utf16Length(text)), 0 });
    if (m_showsRich.get()) {
        setRichText(text);
        if (m_rich)
            m_rich->load(*m_richText);
    }
    if (closesWithDesk)
        co_await close();
}

}
