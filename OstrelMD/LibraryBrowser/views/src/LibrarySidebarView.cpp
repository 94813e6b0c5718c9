#include <LibraryBrowser/LibrarySidebarView.h>

#include <AppModel/AppModel.h>
#include <AppModel/AppServices.h>

namespace ostrel {

// FIXME: the sections of the sidebar; until then it offers Home only.
struct LibrarySidebarView::State {
    Observable<std::optional<Uuid>>& selection;
    LibrarySidebarActions actions;
};

LibrarySidebarView::LibrarySidebarView(GtkWindow*, AppModel&, AppServices, Observable<std::optional<Uuid>>& selection,
    LibrarySidebarActions actions)
    : m_state(std::make_unique<State>(State { selection, std::move(actions) }))
{
    auto* list = gtk_list_box_new();
    gtk_widget_add_css_class(list, "navigation-sidebar");
    gtk_list_box_append(GTK_LIST_BOX(list), gtk_label_new("Home"));
    g_signal_connect(list, "row-activated", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow*, gpointer data) {
        static_cast<State*>(data)->selection.set(std::nullopt);
    }), m_state.get());
    m_root = refGObject(list);
}

LibrarySidebarView::~LibrarySidebarView() = default;

}
