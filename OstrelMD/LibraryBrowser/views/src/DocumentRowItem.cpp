/*
 * Defines the GObject that stands for one document row and updates a list store of them after the
 * rows change. An item holds only an index, so each index must be renumbered whenever rows before
 * it come or go.
 */
#include "DocumentRowItem.h"

#include <algorithm>
#include <vector>

namespace ostrel {

namespace {

struct DocumentRowItemClass {
    GObjectClass parent;
};

}

}

using OstrelLibraryRowItem = ostrel::DocumentRowItem;
using OstrelLibraryRowItemClass = ostrel::DocumentRowItemClass;

G_DEFINE_TYPE(OstrelLibraryRowItem, ostrel_library_row_item, G_TYPE_OBJECT)

static void ostrel_library_row_item_class_init(OstrelLibraryRowItemClass*) { }
static void ostrel_library_row_item_init(OstrelLibraryRowItem* item) { item->row = 0; }

namespace ostrel {

GType documentRowItemType()
{
    return ostrel_library_row_item_get_type();
}

GObject* makeDocumentRow(guint row)
{
    auto* item = static_cast<DocumentRowItem*>(g_object_new(documentRowItemType(), nullptr));
    item->row = row;
    return G_OBJECT(item);
}

void spliceDocumentRows(GListStore* store, const ListChanges& changes)
{
    auto* model = G_LIST_MODEL(store);
    const guint oldCount = g_list_model_get_n_items(model);
    const auto newCount = static_cast<guint>(changes.matched.size());
    const auto first = static_cast<guint>(changes.leading);
    const auto trailing = static_cast<guint>(changes.trailing);
    // The counts are unsigned, so ends longer than either list would wrap the subtractions below;
    // the store is then left as it is.
    if (first + trailing > std::min(oldCount, newCount))
        return;
    const guint removed = oldCount - first - trailing;
    const guint added = newCount - first - trailing;
    std::vector<gpointer> items(added);
    for (guint index = 0; index < added; ++index) {
        const guint row = first + index;
        const auto& match = changes.matched[row];
        // For old rows A B C D and new rows A C X D, one row stays at each end; C takes back old
        // item 2 and X gets a new one.
        items[index] = match && *match < oldCount ? g_list_model_get_item(model, static_cast<guint>(*match)) : makeDocumentRow(row);
        static_cast<DocumentRowItem*>(items[index])->row = row;
    }
    // The rows after the change move up or down with it.
    for (guint index = 0; index < trailing; ++index) {
        // Read at its old position, as the splice comes later: going from 5 rows to 4 with 2
        // trailing, items 3 and 4 become rows 2 and 3.
        auto* item = static_cast<DocumentRowItem*>(g_list_model_get_item(model, oldCount - trailing + index));
        item->row = newCount - trailing + index;
        g_object_unref(item);
    }
    if (removed > 0 || added > 0)
        g_list_store_splice(store, first, removed, items.data(), added);
    // The store took its own references, so the ones gathered above are dropped.
    for (auto* item : items)
        g_object_unref(item);
}

}
