#include <Shell/CloseGuard.h>

#include <DocumentView/SaveChangesQuestion.h>

#include <EditorKit/Autosave.h>
#include <EditorKit/SaveState.h>

#include <glib.h>

#include <algorithm>

namespace ostrel {

namespace {

std::string quoted(const std::string& name)
{
    return "\u201c" + name + "\u201d";
}

// A save is under way, or an autosave waits to run: closing now could cut it off.
bool isSaving(EditorSession& session)
{
    if (session.state().get().kind == SaveState::Kind::saving)
        return true;
    const auto* autosave = session.autosave();
    return autosave && autosave->isEnabled() && autosave->isPending();
}

// Why a document that Save was asked to write still holds unwritten edits.
std::string notSavedReason(EditorSession& session)
{
    const auto name = quoted(CloseGuard::displayName(session));
    if (session.state().get().kind == SaveState::Kind::conflict)
        return name + " was not saved: the file changed on disk while you were editing.";
    if (session.pendingRepairConsent().get() != EditorSession::PendingWrite::none)
        return name + " was not saved: it waits for your answer about the characters repaired on opening.";
    if (const auto& failure = session.saveFailure().get())
        return *failure;
    return name + " could not be saved.";
}

}

CloseGuard::CloseGuard(Scope scope, Sessions sessions, std::function<void()> proceed, Held held)
    : m_scope(scope)
    , m_sessions(std::move(sessions))
    , m_proceed(std::move(proceed))
    , m_held(std::move(held))
{
}

CloseGuard::~CloseGuard()
{
    *m_alive = false;
    if (m_work)
        m_work->request_stop();
}

std::string CloseGuard::displayName(const EditorSession& session)
{
    char* name = g_filename_display_basename(session.url().c_str());
    std::string shown = name ? name : "";
    g_free(name);
    return shown;
}

CloseGuard::Alert CloseGuard::questionFor(const std::vector<std::string>& names)
{
    auto question = SaveChangesQuestion::forDocuments(names);
    return { question.heading, question.body };
}

CloseGuard::Alert CloseGuard::failureFor(const std::vector<std::string>& reasons, Scope scope, bool editsKept)
{
    Alert alert { "Changes Not Saved", "" };
    for (const auto& reason : reasons)
        alert.body += reason + "\n";
    alert.body += "\n";
    if (scope == Scope::window)
        alert.body += editsKept ? "The window stays open, and your edits are kept." : "The window stays open.";
    else
        alert.body += editsKept ? "Nothing was closed, and your edits are kept." : "Nothing was closed.";
    return alert;
}

std::string CloseGuard::typingLostReason(const std::string& name)
{
    return "What you typed in " + quoted(name) + " could not go into its editor and was not saved.";
}

std::vector<std::shared_ptr<EditorSession>> CloseGuard::sessions()
{
    std::vector<std::shared_ptr<EditorSession>> found;
    if (!m_sessions)
        return found;
    for (auto& session : m_sessions()) {
        if (session && std::find(found.begin(), found.end(), session) == found.end())
            found.push_back(std::move(session));
    }
    return found;
}

bool CloseGuard::wasDiscarded(const EditorSession& session) const
{
    return std::any_of(m_discarded.begin(), m_discarded.end(),
        [&](const std::weak_ptr<EditorSession>& discarded) { return discarded.lock().get() == &session; });
}

std::vector<std::shared_ptr<EditorSession>> CloseGuard::unsaved()
{
    auto all = sessions();
    std::erase_if(all, [this](const auto& session) { return !session->closeNeedsChoice() || wasDiscarded(*session); });
    return all;
}

std::vector<CloseGuard::Waiting> CloseGuard::heldKeys(bool autosave)
{
    std::vector<Waiting> found;
    if (!m_held)
        return found;
    for (const auto& held : m_held()) {
        if (!held.typing || held.autosave != autosave)
            continue;
        const auto& kept = held.typing->kept();
        if (!kept)
            continue;
        if (std::any_of(found.begin(), found.end(), [&](const Waiting& other) { return other.typing == held.typing; }))
            continue;
        char* name = kept->url.empty() ? nullptr : g_filename_display_basename(kept->url.c_str());
        found.push_back(Waiting { held.typing, kept->run, kept->document, name ? name : "Untitled" });
        g_free(name);
    }
    return found;
}

bool CloseGuard::mayClose()
{
    // Asked again while working: this request waits for the work, as the one called off no longer does.
    m_calledOff = false;
    if (question.get() || m_working)
        return false;
    // Typing kept for an editor still opening, which no session counts yet: with autosave it goes
    // into the editor first, as soon as one is open, and closing goes on once it is there (then it
    // waits for the text and the autosave like any typing). Without, it is asked about below.
    if (auto waiting = heldKeys(/*autosave=*/true); !waiting.empty()) {
        m_working = true;
        start(handOverHeld(std::move(waiting)));
        return false;
    }
    // Keys typed just before closing can still be on their way to a rich-text page, or wait for a
    // long text to go into the source editor: they are taken in first, so that the question and
    // the saves count them. Once for each request. Typing that waits for a long text is unsaved
    // work already: where it is asked about, the question comes at once, not after the whole text
    // has gone in, and Save waits for it.
    if (!std::exchange(m_keysTaken, false)) {
        auto shown = sessions();
        std::erase_if(shown, [this](const auto& session) {
            if (session->showsRich().get())
                return wasDiscarded(*session);
            return !session->editsWaiting() || session->closeNeedsChoice() || wasDiscarded(*session);
        });
        if (!shown.empty()) {
            m_working = true;
            start(takeKeys(std::move(shown)));
            return false;
        }
    }
    auto asked = unsaved();
    auto held = heldKeys(/*autosave=*/false);
    if (!asked.empty() || !held.empty()) {
        std::vector<std::string> names;
        m_asked.clear();
        for (const auto& session : asked) {
            names.push_back(displayName(*session));
            m_asked.push_back(session);
        }
        for (const auto& typing : held) {
            const bool listed = std::any_of(asked.begin(), asked.end(),
                [&](const auto& session) { return session->pointerID() == typing.document; });
            if (!listed)
                names.push_back(typing.name);
        }
        m_askedHeld = std::move(held);
        failure.set(std::nullopt);
        question.set(questionFor(names));
        return false;
    }
    auto saving = sessions();
    std::erase_if(saving, [this](const auto& session) { return !isSaving(*session) || wasDiscarded(*session); });
    if (saving.empty())
        return true;
    m_working = true;
    start(finishSaves(std::move(saving)));
    return false;
}

void CloseGuard::answer(Answer answer)
{
    if (!question.get())
        return;
    question.set(std::nullopt);
    std::vector<std::shared_ptr<EditorSession>> asked;
    for (const auto& weak : std::exchange(m_asked, {})) {
        if (auto session = weak.lock())
            asked.push_back(std::move(session));
    }
    auto askedHeld = std::exchange(m_askedHeld, {});
    if (answer == Answer::cancel)
        return;
    m_working = true;
    start(carryOut(answer, std::move(asked), std::move(askedHeld)));
}

Task<void> CloseGuard::handOverHeld(std::vector<Waiting> held)
{
    std::vector<std::string> reasons;
    for (const auto& typing : held) {
        typing.typing->handOver();
        if (!co_await typing.typing->settled(typing.run))
            reasons.push_back(typingLostReason(typing.name));
    }
    m_working = false;
    if (!reasons.empty()) {
        failure.set(failureFor(reasons, m_scope, /*editsKept=*/false));
        co_return;
    }
    goOn();
}

Task<void> CloseGuard::takeKeys(std::vector<std::shared_ptr<EditorSession>> sessions)
{
    for (const auto& session : sessions)
        co_await session->takeKeysOnTheirWay();
    m_working = false;
    m_keysTaken = true;
    goOn();
}

Task<void> CloseGuard::finishSaves(std::vector<std::shared_ptr<EditorSession>> sessions)
{
    for (const auto& session : sessions)
        co_await session->finishSaving();
    m_working = false;
    // Asked again from the start: a save that failed meanwhile is a question now.
    goOn();
}

Task<void> CloseGuard::carryOut(Answer answer, std::vector<std::shared_ptr<EditorSession>> asked, std::vector<Waiting> askedHeld)
{
    // Typing kept for an editor still opening: Save has it go in (and waits for it), Discard lets it
    // go; the document's session, which may have taken it meanwhile, is then among the asked.
    m_discarding = answer == Answer::discard;
    std::vector<std::string> reasons;
    for (const auto& typing : askedHeld) {
        if (answer == Answer::discard) {
            typing.typing->giveUp();
        } else {
            typing.typing->handOver();
            if (!co_await typing.typing->settled(typing.run)) {
                reasons.push_back(typingLostReason(typing.name));
                continue;
            }
        }
        for (const auto& session : sessions()) {
            if (session->pointerID() != typing.document || std::find(asked.begin(), asked.end(), session) != asked.end())
                continue;
            // Keys handed to a rich-text page land before the save reads it.
            if (answer == Answer::save)
                co_await session->takeKeysOnTheirWay();
            asked.push_back(session);
        }
    }
    for (const auto& session : asked) {
        if (answer == Answer::discard) {
            co_await session->close(EditorSession::CloseChoice::dontSave);
            m_discarded.push_back(session);
        } else if (session->closeNeedsChoice()) {
            // The normal explicit save: the safe write, the conflict check and the history.
            co_await session->save(/*isExplicit=*/true);
        }
    }
    for (const auto& session : sessions()) {
        if (!wasDiscarded(*session))
            co_await session->finishSaving();
    }
    const bool typingLost = !reasons.empty();
    for (const auto& session : asked) {
        if (answer == Answer::save && session->closeNeedsChoice())
            reasons.push_back(notSavedReason(*session));
    }
    m_working = false;
    m_discarding = false;
    if (!reasons.empty()) {
        failure.set(failureFor(reasons, m_scope, /*editsKept=*/!typingLost));
        co_return;
    }
    goOn();
}

void CloseGuard::callOff()
{
    if (m_discarding)
        return;
    if (question.get())
        answer(Answer::cancel);
    m_calledOff = m_working;
    m_keysTaken = false;
}

void CloseGuard::goOn()
{
    if (std::exchange(m_calledOff, false)) {
        // The keys taken in were for the close called off; the next close takes its own.
        m_keysTaken = false;
        return;
    }
    if (m_proceed)
        m_proceed();
}

void CloseGuard::start(Task<void> task)
{
    m_work = startDetached(std::move(task), [this, alive = std::weak_ptr<bool>(m_alive)](Outcome<void> outcome) {
        auto living = alive.lock();
        if (!living || !*living)
            return;
        m_work.reset();
        try {
            outcome.value();
        } catch (const std::exception&) {
            // Stopped along with its window; nothing is closed then.
            m_working = false;
            m_discarding = false;
        }
    });
}

}
