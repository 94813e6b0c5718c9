#pragma once

#include <Shell/ShellCommands.h>

#include <gtk/gtk.h>

namespace ostrel {

class RichTextController;
class UndoManager;

// Runs an Edit menu command on the control that has the keyboard focus in `window` (for a command
// chosen from the menu bar, the one that had it before the bar took it): a text
// field or text view through its own actions, a web page through its editing commands. Undo and
// Redo go to the window's own undo list (`windowUndo`: renames, moves, restores) unless the focus
// is in something that edits text and keeps its own. Does nothing when nothing can take it.
void runEditCommand(GtkWindow* window, EditCommand command, UndoManager* windowUndo = nullptr);

// The Undo and Redo titles for what runEditCommand would undo or redo in `window` now: the
// window's step names ("Undo Rename") unless the focused control keeps its own list, and whether
// there is anything to undo or redo (by the focused text view's or rich-text page's own list; a
// text field, which keeps its list to itself, is answered for as able to).
UndoMenuTitles undoMenuTitles(GtkWindow* window, const UndoManager* windowUndo);

// For the Undo and Redo keys, which are no application shortcuts (text controls answer them
// themselves): runs the window's step wherever the Edit menu's Undo and Redo would, that is unless
// the focus is in a text control whose own typing is newer. True when the window answered the key.
bool undoKeyForWindow(GtkWindow* window, EditCommand command, UndoManager* windowUndo);

// The rich-text editor whose page has the keyboard in `window`; null when none has it.
RichTextController* focusedRichTextEditor(GtkWindow* window);

// The buffer of the text view that has the keyboard in `window`; null when none has it.
GtkTextBuffer* focusedTextBuffer(GtkWindow* window);

}
