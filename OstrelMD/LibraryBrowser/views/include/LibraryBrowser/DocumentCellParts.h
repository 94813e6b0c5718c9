#pragma once

#include <AppModel/LibraryDocument.h>
#include <MovedAndMissing/PathLinkView.h>

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace ostrel {

// What a card or a table row shows of a document beyond its picture, name and state: made
// afresh each time the card or row shows another document, or the same one changed. A part that
// is not given is left out.
struct DocumentCellParts {
    // The document's labels as chips, at most `limit` then "+N"; a new floating widget, hidden
    // when the document has none.
    std::function<GtkWidget*(const LibraryDocument&, std::size_t limit)> labelChips;
    // The same labels as up to three small dots.
    std::function<GtkWidget*(const LibraryDocument&)> labelDots;
    // The document's labels as text that changes whenever they do, so a row keeps its chips while
    // its labels stay; without it the chips are made again at each refresh of the list.
    std::function<std::string(const LibraryDocument&)> labelsKey;
    // The location line; the card or row owns it until it shows another document.
    std::function<std::unique_ptr<PathLinkView>(const LibraryDocument&)> locationLine;
};

namespace cellparts {

// Puts `part` (or nothing) in `slot` in place of what it held.
void fill(GtkWidget* slot, GtkWidget* part);
// The location line of `document` in `slot`; the line is kept on `owner` (a card or row
// object) until the next call, or dropped with it.
void fillLocation(GtkWidget* slot, GObject* owner, const DocumentCellParts* parts, const LibraryDocument& document);

}

}
