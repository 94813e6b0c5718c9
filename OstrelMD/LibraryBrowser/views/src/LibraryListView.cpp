#include <LibraryBrowser/LibraryListView.h>

#include <AppModel/AppModel.h>
#include <AppModel/AppServices.h>

namespace ostrel {

// FIXME: the cards, previews and table of the scope; until then the list says what it shows.
struct LibraryListView::State {
    Observable<std::optional<Uuid>>& selection;
    LibraryListActions actions;
    GtkLabel* label = nullptr;
};

LibraryListView::LibraryListView(GtkWindow*, AppModel&, AppServices, Observable<std::optional<Uuid>>& selection,
    LibraryListActions actions)
    : m_state(std::make_unique<State>(State { selection, std::move(actions) }))
{
    auto* label = gtk_label_new("Home");
    gtk_widget_set_vexpand(label, TRUE);
    gtk_widget_set_hexpand(label, TRUE);
    m_state->label = GTK_LABEL(label);
    m_root = refGObject(label);
}

LibraryListView::~LibraryListView() = default;

void LibraryListView::setScope(const LibraryScope& scope)
{
    gtk_label_set_text(m_state->label, scope.kind == LibraryScope::Kind::home ? "Home" : "Library");
}

void LibraryListView::reveal(const Uuid&) { }

}
