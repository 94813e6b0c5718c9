#pragma once

#include <glib-object.h>

namespace ostrel {

// One row of a document list model: the index of its document in the view's current rows.
struct DocumentRowItem {
    GObject parent;
    guint row;
};

GType documentRowItemType();
GObject* makeDocumentRow(guint row);

}
