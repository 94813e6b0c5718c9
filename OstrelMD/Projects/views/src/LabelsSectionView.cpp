/*
 * Shows a titled list of labels in a GTK list box and keeps it in step with the model. A change in
 * the model values it observes runs rebuild(), which discards the old rows, asks LabelsSection for
 * fresh ones and fills m_rowIDs in the same order, so a row's index leads to its label's id.
 * Activating a row writes that id to the shared selection, and showSelection() turns the selection
 * back into a highlight. Closing the icon picker and moving a dropped row are posted to the main
 * loop and check m_alive first, as the view may be gone by then.
 */
#include <Projects/LabelsSectionView.h>

#include <Projects/IconPickerSheet.h>
#include <Projects/SymbolImage.h>

#include <AppModel/SidebarSectionStyle.h>
#include <LibraryBrowser/MenuRendering.h>
#include <PlatformKit/MainLoop.h>

#include "WidgetActions.h"

#include <string>
#include <PlatformKit/SignalLifetime.h>

namespace ostrel {

using namespace widgetactions;

LabelsSectionView::LabelsSectionView(GtkWindow* window, AppModel& model, Observable<std::optional<Uuid>>& selection,
    LabelsSection::Prompts prompts, UndoManager* undoManager, WhenDrawn countWhenDrawn)
    : m_window(window)
    , m_model(model)
    , m_selection(selection)
    , m_undoManager(undoManager)
    , m_root(refGObject(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4)))
{
    installSymbolsAndTints();
    // The built-in picker is a fallback for callers that pass no changeIcon. It has to be filled
    // in before prompts is moved into m_section below.
    if (!prompts.changeIcon) {
        prompts.changeIcon = [this](const IconTarget& target) {
            m_iconPicker = std::make_unique<IconPickerSheet>(m_window, m_model, target, m_undoManager, [this] {
                // Not from inside the sheet's own callback.
                MainLoop::post([alive = std::weak_ptr<bool>(m_alive), this] {
                    if (alive.lock())
                        m_iconPicker.reset();
                });
            });
        };
    }
    m_section = std::make_unique<LabelsSection>(m_model, std::move(prompts), undoManager);

    auto* title = gtk_label_new(LabelsSection::title);
    styleSidebarHeading(title);
    gtk_box_append(GTK_BOX(m_root.get()), title);
    m_list = gtk_list_box_new();
    gtk_widget_add_css_class(m_list, "navigation-sidebar");
    setAccessibleLabel(m_list, LabelsSection::title);
    gtk_box_append(GTK_BOX(m_root.get()), m_list);
    g_signal_connect(m_list, "row-activated", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer data) {
        auto* self = static_cast<LabelsSectionView*>(data);
        auto index = gtk_list_box_row_get_index(row);
        // While the placeholder row is shown m_rowIDs is empty, so even index 0 fails this test
        // and the selection stays as it was.
        if (index >= 0 && index < static_cast<int>(self->m_rowIDs.size()))
            self->m_selection.set(self->m_rowIDs[static_cast<std::size_t>(index)]);
    }), this);

    m_subscriptions.push_back(m_model.labels.observe([this](const auto&) { rebuild(); }));
    m_subscriptions.push_back(m_model.labelsByPointer.observe([this](const auto&) { rebuild(); }));
    m_subscriptions.push_back(m_model.fileTags.observe([this](const auto&) { rebuild(); }));
    m_subscriptions.push_back(m_model.treeRevision.observe([this](const auto&) { rebuild(); }));
    m_subscriptions.push_back(m_selection.observe([this](const auto&) { showSelection(); }));
    if (countWhenDrawn) {
        // With a hook, the first rows are built without counts; the counts arrive in a second
        // rebuild once a frame has been drawn.
        m_counted = false;
        countWhenDrawn([this, alive = std::weak_ptr<bool>(m_alive)] {
            // After the frame has gone out, not inside its paint.
            MainLoop::post([this, alive] {
                // If the hook fires more than once, the first task to get here sets m_counted and
                // later ones stop, so the counts cost a single extra rebuild.
                if (auto living = alive.lock(); !living || !*living || m_counted)
                    return;
                m_counted = true;
                rebuild();
            }, MainLoop::Priority::idle);
        });
    }
    rebuild();
}

LabelsSectionView::~LabelsSectionView()
{
    *m_alive = false;
    // A parent may still hold the widgets after this object is gone, so the handler that carries
    // this view as its data must come off the list.
    g_signal_handlers_disconnect_by_data(m_list, this);
    // Rows call back into this view; they go with it.
    removeChildren(m_list);
}

// Replaces the whole list instead of patching it. Label rows and m_rowIDs must be filled together
// and in one order, or activating a row would choose another label.
void LabelsSectionView::rebuild()
{
    removeChildren(m_list);
    m_rowIDs.clear();
    auto rows = m_section->rows(m_counted);
    if (rows.empty()) {
        auto* empty = gtk_list_box_row_new();
        gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(empty), dimLabel(LabelsSection::emptyText));
        gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(empty), FALSE);
        gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(empty), FALSE);
        gtk_list_box_append(GTK_LIST_BOX(m_list), empty);
        return;
    }
    int index = 0;
    for (const auto& each : rows) {
        m_rowIDs.push_back(each.id);
        gtk_list_box_append(GTK_LIST_BOX(m_list), row(each, index++));
    }
    // Newly made rows start out unselected, so the highlight has to be put back after each refill.
    showSelection();
}

// The index must be the position the row takes in the list, because dragging and dropping identify
// rows by it. It is fixed when the row is built and is renewed by the next rebuild().
GtkWidget* LabelsSectionView::row(const LabelsSection::Row& row, int index)
{
    auto* item = gtk_list_box_row_new();
    setIdentifier(item, "library.label");
    auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    auto* icon = symbolImage(row.symbol);
    gtk_widget_add_css_class(icon, tintColourClass(row.tint).c_str());
    gtk_box_append(GTK_BOX(box), icon);
    auto* name = gtk_label_new(row.name.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(name), 0);
    gtk_widget_set_hexpand(name, TRUE);
    gtk_box_append(GTK_BOX(box), name);
    if (m_counted)
        gtk_box_append(GTK_BOX(box), dimLabel(std::to_string(row.count), "numeric"));
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(item), box);
    setAccessibleLabel(item, m_counted ? row.name + ", " + std::to_string(row.count) : row.name);

    // The label's menu on a secondary click.
    auto* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
    gtk_widget_add_controller(item, GTK_EVENT_CONTROLLER(click));
    // The id is copied because the row argument refers into a local list of rebuild(), which no
    // longer exists when a click comes. The menu is made anew for each click, from the section's
    // state at that moment.
    connectForLifetime(click, "pressed", [this, item, id = row.id] {
        auto rendered = renderMenu(m_section->menu(id), "label");
        auto* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(rendered.menu.get()));
        gtk_widget_insert_action_group(popover, "label", G_ACTION_GROUP(rendered.actions.get()));
        gtk_widget_set_parent(popover, item);
        connectForLifetime(popover, "closed", [popover] {
            MainLoop::post([popover] { gtk_widget_unparent(popover); });
        });
        gtk_popover_popup(GTK_POPOVER(popover));
    });

    // Dragging a row carries its index; dropping in a row's lower half places it after that row.
    auto* drag = gtk_drag_source_new();
    gtk_drag_source_set_actions(drag, GDK_ACTION_MOVE);
    // The index travels in the data pointer itself, so there is nothing to free.
    g_signal_connect(drag, "prepare", G_CALLBACK(+[](GtkDragSource*, double, double, gpointer data) -> GdkContentProvider* {
        auto text = std::to_string(GPOINTER_TO_INT(data));
        return gdk_content_provider_new_typed(G_TYPE_STRING, text.c_str());
    }), GINT_TO_POINTER(index));
    gtk_widget_add_controller(item, GTK_EVENT_CONTROLLER(drag));
    auto* drop = gtk_drop_target_new(G_TYPE_STRING, GDK_ACTION_MOVE);
    struct DropContext {
        LabelsSectionView* view;
        int index;
        GtkWidget* row;
    };
    g_signal_connect_data(drop, "drop", G_CALLBACK(+[](GtkDropTarget*, const GValue* value, double, double y, gpointer data) -> gboolean {
        auto* context = static_cast<DropContext*>(data);
        const char* text = g_value_get_string(value);
        if (!text)
            return FALSE;
        int source = std::atoi(text);
        // The destination is a gap between rows, not a row. On row 2 with a height of 40, a drop
        // at y = 25 gives 3, after the row, and one at y = 20 gives 2, before it.
        int destination = y > gtk_widget_get_height(context->row) / 2.0 ? context->index + 1 : context->index;
        auto* view = context->view;
        // The rows are rebuilt by the move; finish the drop first.
        MainLoop::post([alive = std::weak_ptr<bool>(view->m_alive), view, source, destination] {
            if (alive.lock())
                view->m_section->move({ source }, destination);
        });
        return TRUE;
    }), new DropContext { this, index, item }, +[](gpointer data, GClosure*) { delete static_cast<DropContext*>(data); }, GConnectFlags(0));
    gtk_widget_add_controller(item, GTK_EVENT_CONTROLLER(drop));
    return item;
}

// Selecting a row from code does not emit "row-activated", so this cannot loop back into
// m_selection. An empty selection, or an id that is not in the list, clears the highlight.
void LabelsSectionView::showSelection()
{
    const auto& selected = m_selection.get();
    for (std::size_t index = 0; index < m_rowIDs.size(); ++index) {
        if (selected && m_rowIDs[index] == *selected) {
            gtk_list_box_select_row(GTK_LIST_BOX(m_list), gtk_list_box_get_row_at_index(GTK_LIST_BOX(m_list), static_cast<int>(index)));
            return;
        }
    }
    gtk_list_box_unselect_all(GTK_LIST_BOX(m_list));
}

}
