#pragma once

#include <adwaita.h>
#include <gtk/gtk.h>

#include <functional>

namespace ostrel {

class LibraryEdits;
class UndoManager;
struct LibraryRemoval;

// Asks before documents leave the library: "Remove from Library" (destructive) removes them
// through `edits` with `undoManager`; "Cancel" and closing change nothing. `closed` runs once
// when the dialog closes, whatever the answer, so the caller can empty its request. Returns the
// dialog on screen (owned by GTK).
AdwMessageDialog* presentRemoveFromLibrary(GtkWindow* parent, const LibraryRemoval& removal, LibraryEdits& edits,
    UndoManager* undoManager, std::function<void()> closed);

}
