#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace ostrel {

// The display sends a key to the window that has the keyboard when the key is pressed, not when
// the program reads it: a key typed just after a question was answered (a click on Save, the next
// word at once) goes to the question whenever the program takes the click after the key was
// pressed, and the toolkit drops keys that reach a window no longer shown. From the moment the
// question goes off the screen until the display has delivered all it sent to it, each key pressed
// there goes to `typed` instead; then the question is destroyed. Closing it (an answer closes it)
// starts this; whoever destroys it sooner ends it. Main thread.
void passKeysTypedAsQuestionGoes(GtkWindow* question, std::function<void(GdkEvent* keyPress)> typed);

}
