#pragma once

namespace ostrel {

// Lets every popover of the process give up its surface once it has closed. A popover opened by a
// click under the pointer (a menu-bar title, a menu button, a row's context menu) lays its surface,
// shadow and all, over the pointer; closed by the keyboard, by Escape or by a screen reader rather
// than by a click in it, the toolkit goes on taking the pointer to be over that unmapped surface,
// and the next press anywhere in the window goes to the closed menu: the person's next click is
// lost. A popover without a surface is given a new one when it opens again. Installed once per
// process, main thread.
void releaseClosedPopoversOnce();

}
