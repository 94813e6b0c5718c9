#pragma once

#include <EditorKit/Autosave.h>
#include <EditorKit/DocumentSession.h>
#include <EditorKit/EditorFont.h>
#include <EditorKit/RichTextEditing.h>
#include <EditorKit/SaveState.h>
#include <EditorKit/SourceEditing.h>
#include <FileAccessKit/ScopeLease.h>
#include <PlatformKit/Clock.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Sha256.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/Uuid.h>
#include <RenderKit/SharedText.h>

#include <coroutine>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class ScopeManager;
class WorkerPool;
struct FileLocation;
struct ReaderAppearance;

// The editing state of one library document open in a reader window: its document session, the
// source editor, the rich-text editor once used, the desk's editor while the document is there, the
// autosaver and the lease on the file's scope. Turns every edit into a save state, an autosave, a
// debounced preview and a debounced word count, and settles conflicts with the file on disk. It
// calls neither the library store nor the history: it reports through its callbacks.
//
// Main thread only. Made by open() and held by shared pointer; timers, worker results and editor
// callbacks hold it weakly and do nothing once it is gone. An operation that is awaited keeps it
// alive until it ends.
class EditorSession : public std::enable_shared_from_this<EditorSession> {
public:
    using SourceEditorFactory = std::function<std::unique_ptr<SourceEditing>(const std::string& text, EditorFont, double fontSize)>;
    using RichEditorFactory = std::function<std::unique_ptr<RichTextEditing>(const ReaderAppearance&)>;

    // What a session runs on; the application passes the system clock, the shared pool and scope
    // manager, and factories of the GTK and web-view editors.
    struct Environment {
        Clock* clock = nullptr;
        WorkerPool* pool = nullptr;
        ScopeManager* scopes = nullptr;
        SourceEditorFactory makeSourceEditor;
        RichEditorFactory makeRichEditor;
    };

    // What the owner does with a session whose edits close() would not write.
    enum class CloseChoice { save, dontSave, cancel };
    // What a write that needs the user's consent was about to do.
    enum class PendingWrite { none, save, keepMine };

    static constexpr Duration previewDelay = std::chrono::milliseconds(300);
    static constexpr Duration countDelay = std::chrono::milliseconds(500);
    static constexpr Duration autosaveDelay = std::chrono::seconds(2);

    // Reads the file on a worker while holding a lease on its scope. Throws what reading throws
    // (FileError); the lease is ended then. `shown`, the text the window shows of the file, is
    // kept instead of the text read when the two are equal: a long document is not held twice.
    static Task<std::shared_ptr<EditorSession>> open(FileLocation location, EditorFont editorFont, double fontSize,
        bool autosave, Environment environment, std::shared_ptr<const std::string> shown = nullptr);

    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    const Uuid& pointerID() const { return m_pointerID; }
    const std::filesystem::path& url() const { return m_url; }
    const std::shared_ptr<DocumentSession>& document() const { return m_document; }
    SourceEditing& controller() const { return *m_controller; }
    // The rich-text editor once made, the desk's editor while at the desk; owned by the session.
    RichTextEditing* rich() const { return m_rich.get(); }
    SourceEditing* desk() const { return m_desk.get(); }
    Autosave* autosave() const { return m_autosave.get(); }
    const std::string& richText() const { return *m_richText; }

    Observable<bool>& showsRich() { return m_showsRich; }
    Observable<bool>& atDesk() { return m_atDesk; }
    Observable<SaveState>& state() { return m_state; }
    // Why the last save or Keep Mine did not reach the file, said plainly (saveFailureText), while
    // the state is failed; none in any other state.
    Observable<std::optional<std::string>>& saveFailure() { return m_saveFailure; }
    // None until the first count of the text opened lands: a long text takes a while to count.
    Observable<std::optional<int>>& wordCount() { return m_wordCount; }
    // Set while a write waits for the user to agree to replace the bytes repaired on reading.
    Observable<PendingWrite>& pendingRepairConsent() { return m_pendingRepairConsent; }

    // The bytes a save wrote (for an explicit save with nothing to write, the base encoded), with
    // their SHA-256: both made on the save's worker, so that the main loop neither copies nor
    // hashes a long file.
    struct WrittenBytes {
        std::string data;
        Sha256Digest sha256 {};
    };

    bool closesWithDesk = false;
    // The text shown, shared with the word count and the autosave that follow: a long text is
    // converted once and never copied on its way to the reader.
    std::function<void(const SharedText&)> onPreview;
    std::function<void(WrittenBytes, bool isExplicit)> onSaved;
    // The bytes of the file read again, encoded on the worker that read it.
    std::function<void(std::string)> onReadFromDisk;

    std::string currentText() const;
    // currentText() as a conversion to run on a worker (SourceEditing::textConversion).
    std::function<std::string()> currentTextConversion() const;
    // currentText().size(), without the copy.
    std::size_t currentTextSize() const;
    // With `afterKeys`, the rich-text page is read once it has taken the keys pressed before.
    Task<std::string> latestText(bool afterKeys = false);
    // Takes in the typing that waits in the source editor for its long text to go in, and what the
    // rich-text page holds once the keys pressed before have reached it, as an edit when it differs:
    // closing asks about, or writes, the last letters typed too.
    Task<void> takeKeysOnTheirWay();
    // Typing waits in the source editor for its long text to go in (the state says edited then);
    // a save writes it once it is in.
    bool editsWaiting() const { return m_controller->holdsEditsWaiting(); }
    void textDidChange();
    // Counts on a worker: `text` when given (shared, not copied), else the text converted last for
    // the text shown now, else a conversion of the current text, kept for the autosave to come.
    void countWords(std::shared_ptr<const std::string> text = nullptr);

    // Hands the text shown to onPreview now, converted on a worker as an edit's preview is: a
    // later edit's preview replaces it, never the reverse.
    void previewNow();

    Task<void> save(bool isExplicit);
    Task<void> keepMine();
    Task<void> takeTheirs();
    // Throws FileError when the file cannot be read; nothing changes then.
    Task<void> reloadFromDisk();
    Task<void> enterConflict();
    Task<bool> fileMatchesBase();
    // The file was moved or renamed (by a file command, or outside once the library followed
    // it): saves, reloads and conflict checks go to its new place, under the new location's
    // scope. A conflict that only the move caused (the file there still holds the base) is
    // settled, also when the session is already there; the edits stay as they were, unsaved.
    // Edits that were refused while the file lay in the Trash are edits again once it is out.
    Task<void> follow(FileLocation location);
    // While the file lies in the Trash nothing is written to it: a save or Keep Mine is refused
    // and leaves the state failed (a conflict stays one), the edits kept for when it is put back.
    bool isInTrash() const { return m_inTrash; }
    bool hasUnsavedWork() const;
    // Whether the text shown is being compared with the text last saved: edits that give the saved
    // text back make the state saved once the comparison ends.
    bool isComparingWithSaved() const { return m_comparingSaved; }
    Task<void> saveIfEdited();

    // Whether close() would leave edits unwritten (autosave off, or a failed or conflicting save):
    // the owner then asks Save / Don't Save / Cancel and calls close(choice).
    bool closeNeedsChoice() const;
    Task<void> close();
    // Returns whether the session was closed: Cancel, or a save that did not succeed, keeps it open.
    Task<bool> close(CloseChoice choice);
    // Awaits every save running now, after writing a pending autosave (for quitting).
    Task<void> finishSaving();

    // The answer to pendingRepairConsent(): agreeing runs the waiting write, declining drops it
    // (autosaves then no longer ask; an explicit save asks again).
    Task<void> agreeToReplaceRepairedBytes();
    void declineToReplaceRepairedBytes();

    Task<void> showRich(ReaderAppearance appearance);
    Task<void> showSource();
    // The line of the markdown the rich page showed at its top when showSource() last turned from
    // it (counted from 0, front matter included); nothing before that, or when the page could not
    // tell.
    std::optional<std::size_t> richTopLineLeft() const { return m_richTopLineLeft; }
    Task<SourceEditing*> enterDesk();
    Task<void> leaveDesk();

    // Category "open" of the application's log.
    static const Logger& logger();

private:
    EditorSession(const FileLocation& location, std::shared_ptr<DocumentSession> document, ScopeLease lease,
        Environment environment);

    // Whether a write must first be agreed to, unless (for a save) it leaves the base as it is.
    bool asksRepairConsent() const;
    // Records the write that waits for the user's consent.
    void awaitRepairConsent(PendingWrite write, bool isExplicit);
    // The text shown, as a call that makes it on a worker: the conversion made for the preview or
    // the count while still current (shared with the preview, not copied), else the editor's own
    // conversion.
    Task<std::function<std::shared_ptr<const std::string>()>> textToWrite(bool afterKeys);
    // Keeps a conversion of the text shown at `revision` for the count and the save after it.
    void keepConverted(std::shared_ptr<std::string> text, std::uint64_t revision);
    void setRichText(std::string text);
    void richEdited();
    void lateRichEdit();
    // The page's text read after it was left: taken while the source editor holds what it was given.
    void takeLateRichText(std::optional<std::string> markdown);
    // Compares the text shown with the text last saved on a worker, one comparison at a time; the
    // same while still edited and not saving is saved again.
    void compareWithSaved();
    // Converts the text on a worker and hands it to onPreview, unless it changed meanwhile.
    void preview();
    void cancelPreview();
    void adoptFromDisk(std::shared_ptr<DocumentSession> fresh, bool undoable);
    // Saved, or edited with the next autosave on its way.
    void settle(bool saved);
    // Puts the text shown in the document and says saved or edited while the state is still
    // `settling`, from a comparison made on a worker: a long text is neither converted nor compared
    // on the main loop. An edit made meanwhile leaves it edited; a closed session stays as it was.
    Task<void> settleWithTextShown(SaveState::Kind settling);
    // The state failed, for `reason`.
    void fail(std::string reason);
    // Refuses a write to a file in the Trash; `what` names it in the log.
    void refuseWriteInTrash(const char* what);
    void beginSave() { ++m_savesRunning; }
    void endSave();
    // Whether what a write that started at `revision` put in the document is still the text shown:
    // without a change since, it is; after one, the texts are compared on a worker.
    Task<bool> wroteCurrentText(std::uint64_t revision);

    Uuid m_pointerID;
    std::filesystem::path m_url;
    std::shared_ptr<DocumentSession> m_document;
    Environment m_environment;
    std::unique_ptr<SourceEditing> m_controller;
    std::unique_ptr<RichTextEditing> m_rich;
    std::unique_ptr<SourceEditing> m_desk;
    // Shared with the conversions of the text shown: the preview, the count and the save take it
    // without a copy on the main loop.
    std::shared_ptr<const std::string> m_richText = std::make_shared<const std::string>();
    // Raised by each turn to the rich-text or the source editor: a turn that waited for its text
    // gives way to a later one.
    std::uint64_t m_surfaceTurn = 0;
    // What the source editor was given when the rich-text page was left; unset while it is shown.
    std::optional<std::string> m_textLeavingRich;
    std::unique_ptr<Autosave> m_autosave;
    std::optional<ScopeLease> m_lease;
    Observable<bool> m_showsRich { false };
    std::optional<std::size_t> m_richTopLineLeft;
    Observable<bool> m_atDesk { false };
    Observable<SaveState> m_state { SaveState::saved() };
    Observable<std::optional<std::string>> m_saveFailure;
    // Clears the failure's reason as the state leaves failed.
    Subscription m_failureEnds;
    Observable<std::optional<int>> m_wordCount;
    Observable<PendingWrite> m_pendingRepairConsent { PendingWrite::none };
    bool m_inTrash = false;
    // Set by close(): work that ends later changes nothing.
    bool m_closed = false;
    // A write was refused because the file was in the Trash (the state says failed for that alone).
    bool m_refusedInTrash = false;
    bool m_repairAgreed = false;
    bool m_repairDeclined = false;
    Timer m_preview;
    // Counts the previews asked for and given up: a text converted for one shows only while no
    // later one was asked for and the text did not change meanwhile.
    std::uint64_t m_previewRequest = 0;
    Timer m_counting;
    // The text shown at m_convertedRevision, converted on a worker for the preview or the count,
    // until the save after them takes it or the text changes.
    std::shared_ptr<std::string> m_converted;
    std::uint64_t m_convertedRevision = 0;
    bool m_countRunning = false;
    bool m_countAgain = false;
    int m_savesRunning = 0;
    // Counts the changes of the text shown, typed or put in.
    std::uint64_t m_textRevision = 0;
    // The UTF-8 size of the text last read or saved: only a text of this size can be that text.
    std::size_t m_savedSize = 0;
    bool m_comparingSaved = false;
    bool m_compareAgain = false;
    // Resumes whoever awaits finishSaving() once no save runs.
    std::vector<std::function<void()>> m_savesDoneWaiters;
};

}
