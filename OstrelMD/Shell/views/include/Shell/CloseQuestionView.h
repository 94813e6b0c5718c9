#pragma once

#include <Shell/CloseGuard.h>

#include <DocumentView/SaveChangesDialog.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

// Shows a close guard's alerts over a window: Save Changes? with Cancel, Discard and Save, and
// the notice that something was not saved. Answers go back to the guard. Main thread; lives no
// longer than the guard.
class CloseQuestionView {
public:
    // A key typed into the question as it went after its answer, with the window it was shown
    // over (null for none): the keyboard went back there.
    using KeyAfterAnswer = std::function<void(GtkWindow* shownOver, GdkEvent* keyPress)>;

    // `parent` gives the window the alerts belong to when they are shown; none leaves them unparented.
    // Keys typed into the question as it goes after its answer go to `keyAfterAnswer`.
    CloseQuestionView(CloseGuard& guard, std::function<GtkWindow*()> parent, KeyAfterAnswer keyAfterAnswer = {});
    ~CloseQuestionView();
    CloseQuestionView(const CloseQuestionView&) = delete;
    CloseQuestionView& operator=(const CloseQuestionView&) = delete;

private:
    void showQuestion(const std::optional<CloseGuard::Alert>& alert);
    void showFailure(const std::optional<CloseGuard::Alert>& alert);

    CloseGuard& m_guard;
    std::function<GtkWindow*()> m_parent;
    KeyAfterAnswer m_keyAfterAnswer;
    GObjectPtr<AdwMessageDialog> m_question;
    GObjectPtr<AdwMessageDialog> m_failure;
    SignalConnection m_questionResponse;
    SignalConnection m_failureResponse;
    Subscription m_questionChanges;
    Subscription m_failureChanges;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
