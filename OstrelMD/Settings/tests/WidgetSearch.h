#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace ostrel::testing {

// The first widget at or below `root`, depth first, for which `predicate` holds.
inline GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& predicate)
{
    if (predicate(root))
        return root;
    for (auto* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = findWidget(child, predicate))
            return found;
    }
    return nullptr;
}

}
