/*
 * Shows recent documents and recent GitHub repositories as two list boxes under one root box.
 * Changes to the observed recents, states or repositories all lead to rebuild, which asks the list
 * for its current content and remakes only the part that differs from what was last shown.
 * Document rows carry their id as object data, which activation and selection read back, while
 * repository rows are found by position. The selection is remembered apart from the rows, so it
 * survives a rebuild.
 */
#include "RecentsTabView.h"

#include <AppModel/RowTooltip.h>

#include "SidebarWidgets.h"

#include <LibraryBrowser/GitHubBrowserModel.h>
#include <LibraryBrowser/StatusMark.h>
#include <LibraryBrowser/StatusMarkView.h>

#include <AppModel/AppModel.h>

namespace ostrel {

std::optional<Uuid> rowID(GtkListBoxRow* row)
{
    // Empty for a null row and for one never tagged, such as the placeholder of an empty list.
    if (!row)
        return std::nullopt;
    auto* id = static_cast<Uuid*>(g_object_get_data(G_OBJECT(row), "sidebar-id"));
    if (!id)
        return std::nullopt;
    return *id;
}

void tagRow(GtkListBoxRow* row, const Uuid& id)
{
    // The row owns this copy of the id: it is deleted when the row is finalized or tagged again.
    g_object_set_data_full(G_OBJECT(row), "sidebar-id", new Uuid(id), +[](gpointer data) { delete static_cast<Uuid*>(data); });
}

GtkWidget* makeRepoRow(const Repo& repo)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_append(GTK_BOX(box), gtk_image_new_from_icon_name(repoSymbol(repo).c_str()));
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    GtkWidget* name = gtk_label_new(repo.fullName().c_str());
    gtk_label_set_xalign(GTK_LABEL(name), 0);
    gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
    gtk_box_append(GTK_BOX(column), name);
    if (auto detail = repoDetail(repo)) {
        GtkWidget* description = sidebar::dimLabel(*detail, /*caption=*/true);
        gtk_label_set_single_line_mode(GTK_LABEL(description), TRUE);
        gtk_label_set_ellipsize(GTK_LABEL(description), PANGO_ELLIPSIZE_END);
        gtk_box_append(GTK_BOX(column), description);
    }
    gtk_box_append(GTK_BOX(box), column);
    return box;
}

RecentsTabView::RecentsTabView(AppModel& model, RecentsList& list, std::function<void(const Uuid&)> choose)
    : m_model(model)
    , m_list(list)
    , m_choose(std::move(choose))
{
    m_root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(m_root), sidebar::heading("Recents"));
    m_documents = GTK_LIST_BOX(gtk_list_box_new());
    gtk_widget_add_css_class(GTK_WIDGET(m_documents), "navigation-sidebar");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_documents), GTK_ACCESSIBLE_PROPERTY_LABEL, "Recents", -1);
    gtk_box_append(GTK_BOX(m_root), GTK_WIDGET(m_documents));
    g_signal_connect(m_documents, "row-activated", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer data) {
        auto* view = static_cast<RecentsTabView*>(data);
        // The placeholder has no id, so it can never reach m_choose.
        if (auto id = rowID(row))
            view->m_choose(*id);
    }), this);

    m_repositoriesHeading = sidebar::heading("GitHub");
    gtk_box_append(GTK_BOX(m_root), m_repositoriesHeading);
    m_repositories = GTK_LIST_BOX(gtk_list_box_new());
    gtk_widget_add_css_class(GTK_WIDGET(m_repositories), "navigation-sidebar");
    // Rows still activate with selection off; only the document list shows a selection.
    gtk_list_box_set_selection_mode(m_repositories, GTK_SELECTION_NONE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_repositories), GTK_ACCESSIBLE_PROPERTY_LABEL, "GitHub", -1);
    gtk_box_append(GTK_BOX(m_root), GTK_WIDGET(m_repositories));
    g_signal_connect(m_repositories, "row-activated", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer data) {
        auto* view = static_cast<RecentsTabView*>(data);
        // showRepositories adds one row per repository in order, so the row index is also the
        // index into repos. The range check covers a list that has become shorter than the rows on
        // screen.
        int index = gtk_list_box_row_get_index(row);
        const auto& repos = view->m_list.repos();
        if (index >= 0 && static_cast<std::size_t>(index) < repos.size())
            view->m_list.openRepo(repos[static_cast<std::size_t>(index)]);
    }), this);

    // Observing starts after both list boxes exist, because rebuild fills them. The call at the
    // end gives the first content without waiting for a change.
    m_recentsChanges = m_model.recents.observe([this](const auto&) { rebuild(); });
    m_statesChanges = m_model.states.observe([this](const auto&) { rebuild(); });
    m_reposChanges = m_model.github().recentRepos().observe([this](const auto&) { rebuild(); });
    rebuild();
}

RecentsTabView::~RecentsTabView()
{
    // The handlers hold a raw pointer to this view, and a parent may keep the widgets alive after
    // it is gone. Both list boxes must still exist at this point.
    g_signal_handlers_disconnect_by_data(m_documents, this);
    g_signal_handlers_disconnect_by_data(m_repositories, this);
}

GtkWidget* RecentsTabView::documentRow(const RecentsList::Row& row)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_append(GTK_BOX(box), gtk_image_new_from_icon_name(row.symbol.c_str()));
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
    // The text column takes the spare width, which pushes the remote and status marks to the far
    // edge.
    gtk_widget_set_hexpand(column, TRUE);
    GtkWidget* title = gtk_label_new(row.title.c_str());
    gtk_label_set_xalign(GTK_LABEL(title), 0);
    gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_MIDDLE);
    gtk_box_append(GTK_BOX(column), title);
    if (row.folder) {
        GtkWidget* folder = sidebar::dimLabel(*row.folder, /*caption=*/true);
        gtk_label_set_ellipsize(GTK_LABEL(folder), PANGO_ELLIPSIZE_MIDDLE);
        gtk_box_append(GTK_BOX(column), folder);
    }
    GtkWidget* path = sidebar::dimLabel(row.path, /*caption=*/true);
    gtk_label_set_ellipsize(GTK_LABEL(path), PANGO_ELLIPSIZE_MIDDLE);
    setRowTooltip(path, row.path.c_str());
    gtk_box_append(GTK_BOX(column), path);
    gtk_box_append(GTK_BOX(box), column);
    if (row.remote) {
        GtkWidget* mark = gtk_image_new_from_icon_name("network-server-symbolic");
        setRowTooltip(mark, "GitHub");
        gtk_box_append(GTK_BOX(box), mark);
    }
    gtk_box_append(GTK_BOX(box), statusMarkImage(row.state));
    GtkWidget* item = gtk_list_box_row_new();
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(item), box);
    tagRow(GTK_LIST_BOX_ROW(item), row.pointerID);
    // The accessible label adds the state to the title, since the mark is only an image: a title
    // "Notes" with a mark labelled "Changed" reads "Notes, Changed".
    std::string label = row.title;
    if (auto mark = StatusMark::of(row.state))
        label += ", " + mark->label;
    sidebar::setAccessibleLabel(item, label);
    // The closure keeps a copy of the row, so the menu is built for the document as it was when
    // this widget was made. The list is held by pointer and must outlive the widget.
    sidebar::attachContextMenu(item, [list = &m_list, row] { return list->menu(row); });
    // Delete does what a swipe does on a touch list: the document leaves Recents.
    sidebar::onDeleteKey(item, [list = &m_list, pointer = row.pointerID] { list->remove(pointer); });
    return item;
}

void RecentsTabView::rebuild()
{
    // Rows made anew under a click in progress lose it: they are made only when what they show
    // changed, not for a change of a document the list does not show.
    auto rows = m_list.rows();
    // Before the first build nothing is stored, so even an empty list gets through and receives
    // its placeholder.
    if (!m_shownRows || rows != *m_shownRows)
        showDocuments(rows);
    // Stored after the comparison and after the rows are made, since rows is moved from here.
    m_shownRows = std::move(rows);
    const auto& repos = m_list.repos();
    if (!m_shownRepos || repos != *m_shownRepos)
        showRepositories(repos);
    m_shownRepos = repos;
    // Newly made rows carry no selection, so the remembered one is applied again each time.
    showSelection(m_selection);
}

void RecentsTabView::showDocuments(const std::vector<RecentsList::Row>& rows)
{
    // Takes the first child anew on each pass, because a removed row can no longer lead to its
    // sibling. The tagged id goes away with its row.
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(m_documents)))
        gtk_list_box_remove(m_documents, child);
    if (rows.empty()) {
        GtkWidget* empty = gtk_list_box_row_new();
        gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(empty), sidebar::dimLabel(RecentsList::emptyText));
        // The placeholder is only text: it can be neither selected nor activated.
        gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(empty), FALSE);
        gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(empty), FALSE);
        gtk_list_box_append(m_documents, empty);
    }
    for (const auto& row : rows)
        gtk_list_box_append(m_documents, documentRow(row));
}

void RecentsTabView::showRepositories(const std::vector<Repo>& repos)
{
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(m_repositories)))
        gtk_list_box_remove(m_repositories, child);
    for (const auto& repo : repos) {
        GtkWidget* item = gtk_list_box_row_new();
        gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(item), makeRepoRow(repo));
        sidebar::setAccessibleLabel(item, repoAccessibleLabel(repo));
        gtk_list_box_append(m_repositories, item);
    }
    // Without repositories the heading and the list are both hidden, so no bare title is left
    // behind.
    gtk_widget_set_visible(m_repositoriesHeading, !repos.empty());
    gtk_widget_set_visible(GTK_WIDGET(m_repositories), !repos.empty());
}

void RecentsTabView::showSelection(const std::optional<Uuid>& selection)
{
    // Remembered even if no row matches now, so a document that enters the list later is
    // highlighted by the next rebuild.
    m_selection = selection;
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(m_documents)); child; child = gtk_widget_get_next_sibling(child)) {
        auto* row = GTK_LIST_BOX_ROW(child);
        // The first test matters: an untagged row gives an empty id, which would equal an empty
        // selection and match the placeholder.
        if (selection && rowID(row) == selection) {
            // Selecting from code does not emit "row-activated", so m_choose is not called back
            // from here.
            gtk_list_box_select_row(m_documents, row);
            return;
        }
    }
    // Reached when nothing is selected or the document is not listed; it clears a highlight left
    // from before.
    gtk_list_box_unselect_all(m_documents);
}

}
