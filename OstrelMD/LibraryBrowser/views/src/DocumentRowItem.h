#pragma once

#include <AppModel/LibraryDocument.h>
#include <AppModel/ListChanges.h>

#include <gio/gio.h>
#include <glib-object.h>

#include <cstddef>
#include <functional>
#include <string>

namespace ostrel {

// One row of a document list model: the index of its document in the view's current rows.
struct DocumentRowItem {
    GObject parent;
    guint row;
};

// A listed document's identity hashed, for matching the rows of two lists by it.
struct DocumentTargetHash {
    std::size_t operator()(const LibraryDocument::Target& target) const noexcept
    {
        const std::size_t path = std::hash<std::string>()(target.path);
        return std::hash<Uuid>()(target.id) ^ (path * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::size_t>(target.kind);
    }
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
