/*
 * Wraps a GtkSingleSelection in a selection model that refuses to select items the `choosable`
 * callback turns down. Items, counts and selection state stay in the wrapped model: reads are
 * forwarded to it, and its change signals are sent out again from the wrapper. A view must
 * therefore select through the wrapper, since a selection made directly on the wrapped model is
 * not checked.
 */
#include "SidebarSelection.h"

#include <utility>

namespace ostrel {
namespace {

// Owns one reference to `chosen` and the heap-held callback, which is a pointer because GObject
// runs no C++ constructors. The two handler ids are kept so that dispose can disconnect them.
struct SidebarSelection {
    GObject parent;
    GtkSingleSelection* chosen;
    std::function<bool(gpointer item)>* choosable;
    gulong itemsChanged;
    gulong selectionChanged;
};

struct SidebarSelectionClass {
    GObjectClass parent;
};

}
}

using OstrelSidebarSelection = ostrel::SidebarSelection;
using OstrelSidebarSelectionClass = ostrel::SidebarSelectionClass;

static void ostrel_sidebar_selection_list_init(GListModelInterface* iface);
static void ostrel_sidebar_selection_selection_init(GtkSelectionModelInterface* iface);

G_DEFINE_TYPE_WITH_CODE(OstrelSidebarSelection, ostrel_sidebar_selection, G_TYPE_OBJECT,
    G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, ostrel_sidebar_selection_list_init)
        G_IMPLEMENT_INTERFACE(GTK_TYPE_SELECTION_MODEL, ostrel_sidebar_selection_selection_init))

namespace {

OstrelSidebarSelection* self(gpointer model)
{
    return reinterpret_cast<OstrelSidebarSelection*>(model);
}

GListModel* inner(gpointer model)
{
    return G_LIST_MODEL(self(model)->chosen);
}

// Asks the callback about the item at `position`; a position past the end gives no item and counts
// as not choosable.
bool choosable(gpointer model, guint position)
{
    auto* item = g_list_model_get_item(inner(model), position);
    if (!item)
        return false;
    // The tree list hands out its rows; the row's own item is what the view knows.
    gpointer shown = GTK_IS_TREE_LIST_ROW(item) ? gtk_tree_list_row_get_item(GTK_TREE_LIST_ROW(item)) : g_object_ref(item);
    bool answer = shown && (*self(model)->choosable)(shown);
    if (shown)
        g_object_unref(shown);
    g_object_unref(item);
    return answer;
}

GType itemType(GListModel* model)
{
    return g_list_model_get_item_type(inner(model));
}

guint itemCount(GListModel* model)
{
    return g_list_model_get_n_items(inner(model));
}

gpointer itemAt(GListModel* model, guint position)
{
    return g_list_model_get_item(inner(model), position);
}

gboolean isSelected(GtkSelectionModel* model, guint position)
{
    return gtk_selection_model_is_selected(GTK_SELECTION_MODEL(self(model)->chosen), position);
}

GtkBitset* selectionInRange(GtkSelectionModel* model, guint position, guint count)
{
    return gtk_selection_model_get_selection_in_range(GTK_SELECTION_MODEL(self(model)->chosen), position, count);
}

gboolean selectItem(GtkSelectionModel* model, guint position, gboolean unselectRest)
{
    // A refused item returns before the wrapped model is touched, so the earlier selection stays
    // as it was.
    if (!choosable(model, position))
        return FALSE;
    return gtk_selection_model_select_item(GTK_SELECTION_MODEL(self(model)->chosen), position, unselectRest);
}

gboolean unselectItem(GtkSelectionModel* model, guint position)
{
    return gtk_selection_model_unselect_item(GTK_SELECTION_MODEL(self(model)->chosen), position);
}

gboolean unselectAll(GtkSelectionModel* model)
{
    return gtk_selection_model_unselect_all(GTK_SELECTION_MODEL(self(model)->chosen));
}

void passItemsChanged(GListModel*, guint position, guint removed, guint added, gpointer model)
{
    // Positions need no translation because refused items still stay in the list: two rows
    // inserted at 5 arrive as (5, 0, 2) and leave the same way.
    g_list_model_items_changed(G_LIST_MODEL(model), position, removed, added);
}

void passSelectionChanged(GtkSelectionModel*, guint position, guint count, gpointer model)
{
    gtk_selection_model_selection_changed(GTK_SELECTION_MODEL(model), position, count);
}

}

static void ostrel_sidebar_selection_list_init(GListModelInterface* iface)
{
    iface->get_item_type = itemType;
    iface->get_n_items = itemCount;
    iface->get_item = itemAt;
}

static void ostrel_sidebar_selection_selection_init(GtkSelectionModelInterface* iface)
{
    // Selecting by range or set is left to the interface's defaults, which change nothing and
    // return FALSE, so `selectItem` is the one way to select through this model.
    iface->is_selected = isSelected;
    iface->get_selection_in_range = selectionInRange;
    iface->select_item = selectItem;
    iface->unselect_item = unselectItem;
    iface->unselect_all = unselectAll;
}

static void ostrel_sidebar_selection_dispose(GObject* object)
{
    auto* model = self(object);
    // Dispose may run more than once; the cleared pointer makes later runs skip this. The handlers
    // must go before the reference does: `chosen` may outlive this model and would then call them
    // with a dead pointer.
    if (model->chosen) {
        g_signal_handler_disconnect(model->chosen, model->itemsChanged);
        g_signal_handler_disconnect(model->chosen, model->selectionChanged);
        g_clear_object(&model->chosen);
    }
    G_OBJECT_CLASS(ostrel_sidebar_selection_parent_class)->dispose(object);
}

static void ostrel_sidebar_selection_finalize(GObject* object)
{
    // Deleted here rather than in dispose, so the callback exists for as long as the instance
    // does.
    delete self(object)->choosable;
    G_OBJECT_CLASS(ostrel_sidebar_selection_parent_class)->finalize(object);
}

static void ostrel_sidebar_selection_class_init(OstrelSidebarSelectionClass* type)
{
    G_OBJECT_CLASS(type)->dispose = ostrel_sidebar_selection_dispose;
    G_OBJECT_CLASS(type)->finalize = ostrel_sidebar_selection_finalize;
}

static void ostrel_sidebar_selection_init(OstrelSidebarSelection* model)
{
    model->chosen = nullptr;
    model->choosable = nullptr;
    model->itemsChanged = 0;
    model->selectionChanged = 0;
}

namespace ostrel {

// Takes over the caller's reference to `chosen`: none is added here, yet dispose releases one. The
// result is a new reference owned by the caller.
GtkSelectionModel* makeSidebarSelection(GtkSingleSelection* chosen, std::function<bool(gpointer item)> choosable)
{
    auto* model = static_cast<OstrelSidebarSelection*>(g_object_new(ostrel_sidebar_selection_get_type(), nullptr));
    model->chosen = chosen;
    model->choosable = new std::function<bool(gpointer)>(std::move(choosable));
    // The model is passed as bare data and gains no reference from the connection, so the wrapped
    // model does not keep its wrapper alive.
    model->itemsChanged = g_signal_connect(chosen, "items-changed", G_CALLBACK(passItemsChanged), model);
    model->selectionChanged = g_signal_connect(chosen, "selection-changed", G_CALLBACK(passSelectionChanged), model);
    return GTK_SELECTION_MODEL(model);
}

}
