#pragma once

#include <DocumentView/HeldTyping.h>
#include <EditorKit/EditorSession.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Task.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

// Stands between closing a reader window, or quitting, and the edits that would go with it.
// Edits that closing would not write (autosave off, a save that failed, a conflict with the file)
// are asked about first, with one question for every document concerned; saves already under
// way, and autosaves still waiting, are finished before anything closes. The view shows
// `question` and `failure` and hands back the answer; the guard runs the saves and decides.
// Main thread only; work still running when the guard is destroyed ends unseen.
class CloseGuard {
public:
    using Sessions = std::function<std::vector<std::shared_ptr<EditorSession>>()>;
    // Typing a window keeps for a document whose editor has not taken it yet, and whether that
    // editor autosaves.
    struct HeldKeys {
        std::shared_ptr<HeldTyping> typing;
        bool autosave = true;
    };
    using Held = std::function<std::vector<HeldKeys>()>;

    // What closes: one window, or the whole application.
    enum class Scope { window, application };
    enum class Answer { save, discard, cancel };

    // An alert's texts. The question's responses are "Cancel", "Discard" and "Save"; the
    // failure's is "OK".
    struct Alert {
        std::string heading;
        std::string body;
        friend bool operator==(const Alert&, const Alert&) = default;
    };

    // `sessions` gives the editor sessions that closing ends (each once, none that another window
    // owns). `proceed` closes the window or quits again once the guard has done its work; the guard
    // is then asked once more through mayClose(). `held` gives the typing kept for editors still
    // opening: with autosave closing has it go in and waits for it; without, it is asked about at
    // once (Save has it go in and writes it, Discard lets it go). Typing that could go nowhere is
    // told, never taken as written.
    CloseGuard(Scope scope, Sessions sessions, std::function<void()> proceed, Held held = {});
    ~CloseGuard();
    CloseGuard(const CloseGuard&) = delete;
    CloseGuard& operator=(const CloseGuard&) = delete;

    // Asked as the user closes: true when closing may go on now. Otherwise the guard raises
    // `question`, or finishes the saves under way and then calls `proceed`; while it asks or
    // works, a further request only waits for that.
    bool mayClose();

    // Save Changes? while it is asked.
    Observable<std::optional<Alert>> question;
    // Why closing stopped after Save: a save that failed or met a changed file. Nothing closes then.
    Observable<std::optional<Alert>> failure;

    // The answer to `question`; nothing without one. Save writes every listed document through
    // its normal save and closes only when all of them were written; Discard closes without
    // writing them; Cancel changes nothing.
    void answer(Answer answer);
    void dismissFailure() { failure.set(std::nullopt); }
    // Something is to be shown in what is closing: a question still up is withdrawn, as by
    // Cancel; saves under way go on, and nothing closes after them. A later close starts afresh.
    // Once Discard was chosen closing goes on: the edits it gave up are gone from their editors.
    void callOff();

    // The name a document is shown by in the alerts.
    static std::string displayName(const EditorSession& session);
    static Alert questionFor(const std::vector<std::string>& names);
    // `reasons` holds one sentence per document that was not saved; `editsKept` whether every
    // edit they name is still there to save.
    static Alert failureFor(const std::vector<std::string>& reasons, Scope scope, bool editsKept = true);
    // Why typing kept for `name`'s editor was not saved: it could go into no editor.
    static std::string typingLostReason(const std::string& name);

private:
    // Held typing as closing saw it: the run it waits for, and the document's name.
    struct Waiting {
        std::shared_ptr<HeldTyping> typing;
        HeldTyping::Run run = 0;
        Uuid document;
        std::string name;
    };
    std::vector<Waiting> heldKeys(bool autosave);
    Task<void> handOverHeld(std::vector<Waiting> held);
    std::vector<std::shared_ptr<EditorSession>> unsaved();
    std::vector<std::shared_ptr<EditorSession>> sessions();
    bool wasDiscarded(const EditorSession& session) const;
    Task<void> takeKeys(std::vector<std::shared_ptr<EditorSession>> sessions);
    Task<void> finishSaves(std::vector<std::shared_ptr<EditorSession>> sessions);
    Task<void> carryOut(Answer answer, std::vector<std::shared_ptr<EditorSession>> asked, std::vector<Waiting> askedHeld);
    void start(Task<void> task);
    // The guard's work is done: closing goes on, unless it was called off meanwhile.
    void goOn();

    Scope m_scope;
    Sessions m_sessions;
    std::function<void()> m_proceed;
    Held m_held;
    // The documents the open question lists, and the typing kept for editors still opening it asks about.
    std::vector<std::weak_ptr<EditorSession>> m_asked;
    std::vector<Waiting> m_askedHeld;
    // Given up by Discard: their edits no longer hold anything back.
    std::vector<std::weak_ptr<EditorSession>> m_discarded;
    bool m_working = false;
    // The keys on their way to the rich-text pages were taken in for the request being asked.
    bool m_keysTaken = false;
    // Called off while the guard worked: its work ends without closing.
    bool m_calledOff = false;
    // Discard is being carried out.
    bool m_discarding = false;
    std::optional<std::stop_source> m_work;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
