#pragma once

#include <AppModel/ListChanges.h>

#include <gio/gio.h>
#include <glib-object.h>

namespace ostrel {

// One row of a document list model: the index of its document in the view's current rows.
struct DocumentRowItem {
    GObject parent;
    guint row;
};

GType documentRowItemType();
GObject* makeDocumentRow(guint row);

// Makes `store`, whose items show the rows `changes` was made from, show its new rows in one
// change: the rows that stay at either end are left alone, a row whose document is still listed
// gets its own item back (and with it its widget, selection and focus, which the toolkit keeps
// for an item given back in the same change), and only new documents get new items. Every item
// names its new row from then on.
void spliceDocumentRows(GListStore* store, const ListChanges& changes);

}
