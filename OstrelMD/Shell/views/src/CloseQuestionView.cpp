/*
 * Puts the close guard's questions and failures on screen as message dialogs. The question and the
 * failure each follow an observable of the guard, and a new value replaces the dialog that is up
 * for it. A response lets its dialog go at once, but reaches the guard only on a later turn of the
 * main loop, and only if the view is still alive by then.
 */
#include <Shell/CloseQuestionView.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/WeakRef.h>

#include <string>

namespace ostrel {

namespace {

AdwMessageDialog* makeAlert(GtkWindow* parent, const CloseGuard::Alert& alert)
{
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(parent, alert.heading.c_str(), alert.body.c_str()));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    return dialog;
}

// The handler is disconnected first, so that nothing the teardown does can arrive as an answer.
// With no dialog up this does nothing, so it may be called before every new alert.
void dismiss(GObjectPtr<AdwMessageDialog>& dialog, SignalConnection& response)
{
    response.disconnect();
    if (dialog)
        gtk_window_destroy(GTK_WINDOW(dialog.get()));
    dialog.reset();
}

}

CloseQuestionView::CloseQuestionView(CloseGuard& guard, std::function<GtkWindow*()> parent, KeyAfterAnswer keyAfterAnswer)
    : m_guard(guard)
    , m_parent(std::move(parent))
    , m_keyAfterAnswer(std::move(keyAfterAnswer))
{
    m_questionChanges = m_guard.question.observe([this](const auto& alert) { showQuestion(alert); });
    m_failureChanges = m_guard.failure.observe([this](const auto& alert) { showFailure(alert); });
}

CloseQuestionView::~CloseQuestionView()
{
    *m_alive = false;
    // The observers go before the dialogs, so a change in the guard cannot put up a new dialog
    // halfway through the teardown.
    m_questionChanges.reset();
    m_failureChanges.reset();
    dismiss(m_question, m_questionResponse);
    dismiss(m_failure, m_failureResponse);
}

void CloseQuestionView::showQuestion(const std::optional<CloseGuard::Alert>& alert)
{
    dismiss(m_question, m_questionResponse);
    if (!alert)
        return;
    auto* parent = m_parent ? m_parent() : nullptr;
    // Weakly: the window may be closed while the question still passes keys on, and a strong hold
    // would keep it from going.
    std::shared_ptr<GWeakRef> shownOver = makeWeakRef(parent);
    auto typedAsItWent = [this, alive = std::weak_ptr<bool>(m_alive), shownOver](GdkEvent* keyPress) {
        auto living = alive.lock();
        if (!living || !*living || !m_keyAfterAnswer)
            return;
        // The weak reference yields a strong one for this call only, or null once the window is
        // gone; the hook is then called with a null window.
        auto over = adoptGObject(static_cast<GtkWindow*>(g_weak_ref_get(shownOver.get())));
        m_keyAfterAnswer(over.get(), keyPress);
    };
    // The view holds a reference of its own, so the pointer stays valid even if the toolkit drops
    // the dialog first.
    m_question = refGObject(SaveChangesDialog::create(parent, { alert->heading, alert->body }, std::move(typedAsItWent)));
    m_questionResponse = connectSignal(m_question.get(), "response", [this](AdwMessageDialog*, const char* response) {
        const auto chosen = SaveChangesDialog::answerOf(response);
        // The dialog closes itself once the response is handled.
        m_questionResponse.disconnect();
        m_question.reset();
        // Whatever is neither save nor discard counts as cancel.
        auto answer = chosen == SaveChangesDialog::Answer::save ? CloseGuard::Answer::save
            : chosen == SaveChangesDialog::Answer::discard      ? CloseGuard::Answer::discard
                                                                : CloseGuard::Answer::cancel;
        // Answered on the next turn: Save and Discard may close the window this view is in.
        MainLoop::post([this, answer, alive = std::weak_ptr<bool>(m_alive)] {
            if (auto living = alive.lock(); living && *living)
                m_guard.answer(answer);
        });
    });
    gtk_window_present(GTK_WINDOW(m_question.get()));
}

void CloseQuestionView::showFailure(const std::optional<CloseGuard::Alert>& alert)
{
    dismiss(m_failure, m_failureResponse);
    if (!alert)
        return;
    m_failure = refGObject(makeAlert(m_parent ? m_parent() : nullptr, *alert));
    adw_message_dialog_add_responses(m_failure.get(), "ok", "OK", nullptr);
    adw_message_dialog_set_default_response(m_failure.get(), "ok");
    // The default and the close response are the same, so Return, Escape and the button all lead
    // to the one handler, which need not look at the response.
    adw_message_dialog_set_close_response(m_failure.get(), "ok");
    m_failureResponse = connectSignal(m_failure.get(), "response", [this](AdwMessageDialog*, const char*) {
        m_failureResponse.disconnect();
        m_failure.reset();
        // Posted so that the guard is told after the signal has returned; m_failure is already
        // empty by then, and a new failure shown in reply has no old dialog to destroy.
        MainLoop::post([this, alive = std::weak_ptr<bool>(m_alive)] {
            if (auto living = alive.lock(); living && *living)
                m_guard.dismissFailure();
        });
    });
    gtk_window_present(GTK_WINDOW(m_failure.get()));
}

}
