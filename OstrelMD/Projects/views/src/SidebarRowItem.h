#pragma once

#include <glib-object.h>

#include <memory>

namespace ostrel {

// The GObject a sidebar tree list holds for each row: it carries the row's C++ value.
struct SidebarRowItem {
    GObject parent;
    std::shared_ptr<void>* payload;
};

GType sidebarRowItemType();
// A new item (transfer full) holding `payload`.
GObject* makeSidebarRowItem(std::shared_ptr<void> payload);

// The item's value itself, shared: a change made through it is the item's.
template<class T>
std::shared_ptr<T> sidebarRowPayload(gpointer item)
{
    return std::static_pointer_cast<T>(*reinterpret_cast<SidebarRowItem*>(item)->payload);
}

template<class T>
const T& sidebarRowValue(gpointer item)
{
    return *static_cast<const T*>(reinterpret_cast<SidebarRowItem*>(item)->payload->get());
}

}
