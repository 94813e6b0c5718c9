#pragma once

#include <DocumentView/SaveChangesQuestion.h>

#include <adwaita.h>

#include <functional>
#include <string_view>

namespace ostrel {

// The Save Changes? question as a modal dialog over a window, the one every caller shows
// (switching documents, closing a window, quitting): Cancel, Discard and Save, Save the default,
// Escape Cancel.
//
// It often comes up while the person is typing, and the keyboard is on Save: a space or Return
// typed before they could see it pressed Save. Until it has been on screen for a short moment
// with no key typed into it, those keys answer nothing; Escape and the pointer answer at once.
// A space or Return after that answers at once too, so that the next key typed reaches the window.
// Keys typed as it goes away after the answer reach the question still (the display sent them
// there); they are given to the caller, who passes them on to where the keyboard went.
struct SaveChangesDialog {
    // The responses' names.
    static constexpr const char* cancel = "cancel";
    static constexpr const char* discard = "discard";
    static constexpr const char* save = "save";
    // The name of the dialog's key controller that holds back typed-ahead keys.
    static constexpr const char* typedAheadControllerName = "typedAhead";
    // How long the question stands with no key typed into it before a space or Return answers.
    static constexpr gint64 quietBeforeKeys = 700 * G_TIME_SPAN_MILLISECOND;

    enum class Answer { cancel, discard, save };
    // The answer a response of the dialog names; any other is Cancel.
    static Answer answerOf(std::string_view response);

    // A key pressed in the question after it was answered, as the toolkit read it.
    using KeyAfterAnswer = std::function<void(GdkEvent* keyPress)>;

    // A new dialog, not yet presented. Like any window it is held by the toolkit until destroyed:
    // answered or closed, it goes off the screen at once and destroys itself a moment later, once
    // the keys typed as it went are given to `keyAfterAnswer` (dropped without one); the caller
    // may destroy it sooner.
    // `now` gives the monotonic time in microseconds.
    static AdwMessageDialog* create(GtkWindow* parent, const SaveChangesQuestion& question,
        KeyAfterAnswer keyAfterAnswer = {}, std::function<gint64()> now = g_get_monotonic_time);
};

}
