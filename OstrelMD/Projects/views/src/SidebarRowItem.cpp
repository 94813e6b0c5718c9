/*
 * Defines the GObject type that lets a list model carry a C++ value. GObject allocates the
 * instance as plain memory and runs no C++ constructors or destructors, so the shared pointer
 * lives on the heap, created by the maker and deleted in finalize.
 */
#include "SidebarRowItem.h"

namespace ostrel {
namespace {
struct SidebarRowItemClass {
    GObjectClass parent;
};
}
}

using OstrelSidebarRowItem = ostrel::SidebarRowItem;
using OstrelSidebarRowItemClass = ostrel::SidebarRowItemClass;

G_DEFINE_TYPE(OstrelSidebarRowItem, ostrel_sidebar_row_item, G_TYPE_OBJECT)

static void ostrel_sidebar_row_item_finalize(GObject* object)
{
    // Drops this item's share only; the value lives on while others hold it. Deleting null is
    // harmless.
    delete reinterpret_cast<OstrelSidebarRowItem*>(object)->payload;
    G_OBJECT_CLASS(ostrel_sidebar_row_item_parent_class)->finalize(object);
}

static void ostrel_sidebar_row_item_class_init(OstrelSidebarRowItemClass* type)
{
    G_OBJECT_CLASS(type)->finalize = ostrel_sidebar_row_item_finalize;
}

static void ostrel_sidebar_row_item_init(OstrelSidebarRowItem* item)
{
    item->payload = nullptr;
}

namespace ostrel {

GType sidebarRowItemType()
{
    return ostrel_sidebar_row_item_get_type();
}

GObject* makeSidebarRowItem(std::shared_ptr<void> payload)
{
    auto* item = static_cast<SidebarRowItem*>(g_object_new(sidebarRowItemType(), nullptr));
    item->payload = new std::shared_ptr<void>(std::move(payload));
    return G_OBJECT(item);
}

}
