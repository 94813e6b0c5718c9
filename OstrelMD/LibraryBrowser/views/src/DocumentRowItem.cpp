#include "DocumentRowItem.h"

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

}
