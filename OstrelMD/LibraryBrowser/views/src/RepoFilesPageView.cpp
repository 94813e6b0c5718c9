/*
 * Shows one repository's files as a scrolled page with a filter field, and keeps the widgets in
 * step with a RepoFilesModel. The constructor builds the widgets, wires the callbacks and then
 * starts the load. Model changes and typed filter text both end in refresh(), which decides what
 * is visible and has rebuildRows() remake the list. m_shown holds the files behind the current
 * rows in the same order, so a row's index is also its file's index.
 */
#include <LibraryBrowser/RepoFilesPageView.h>

#include "GitHubRows.h"
#include "SidebarWidgets.h"

#include <LibraryBrowser/GitHubBrowserModel.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/SignalLifetime.h>

namespace ostrel {

RepoFilesPageView::RepoFilesPageView(AppModel& model, RepoTarget target, std::function<void(const RepoFile&)> open)
    : m_model(model)
    , m_files(std::make_unique<RepoFilesModel>(model.github(), model.services().pool, std::move(target)))
{
    GtkWidget* content = nullptr;
    m_root = refGObject(makeScrolledPage(&content));
    m_spinner = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(m_spinner));
    sidebar::setAccessibleLabel(m_spinner, "Loading");
    gtk_box_append(GTK_BOX(content), m_spinner);
    m_errorArea = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(content), m_errorArea);
    GtkWidget* filter = gtk_search_entry_new();
    g_object_set(filter, "placeholder-text", "Filter", nullptr);
    sidebar::setAccessibleLabel(filter, "Filter");
    m_filter = GTK_EDITABLE(filter);
    gtk_box_append(GTK_BOX(content), filter);
    m_list = GTK_LIST_BOX(gtk_list_box_new());
    gtk_list_box_set_selection_mode(m_list, GTK_SELECTION_NONE);
    gtk_widget_add_css_class(GTK_WIDGET(m_list), "boxed-list");
    sidebar::setAccessibleLabel(GTK_WIDGET(m_list), "Files");
    gtk_box_append(GTK_BOX(content), GTK_WIDGET(m_list));
    m_empty = GTK_LABEL(sidebar::dimLabel(""));
    gtk_label_set_wrap(m_empty, TRUE);
    gtk_box_append(GTK_BOX(content), GTK_WIDGET(m_empty));
    m_footer = GTK_LABEL(sidebar::dimLabel("", /*caption=*/true));
    gtk_box_append(GTK_BOX(content), GTK_WIDGET(m_footer));
    m_rateLimit = GTK_LABEL(sidebar::dimLabel(""));
    gtk_box_append(GTK_BOX(content), GTK_WIDGET(m_rateLimit));

    // The row's index is looked up in m_shown, so both must change together, as they do in
    // rebuildRows(). A detached row reports index -1, which the check turns away along with an
    // index past the end.
    sidebar::onRowActivated(m_list, [this](GtkListBoxRow* row) {
        int index = gtk_list_box_row_get_index(row);
        if (index >= 0 && static_cast<std::size_t>(index) < m_shown.size() && m_files->open)
            m_files->open(m_shown[static_cast<std::size_t>(index)]);
    });
    // Setting the entry's text from code emits "changed" at once, in the middle of refresh(). The
    // flag keeps that from writing back into the filter and starting a nested refresh.
    connectForLifetime(m_filter, "changed", [this] {
        if (m_settingFilter)
            return;
        m_files->filter = gtk_editable_get_text(m_filter);
        refresh();
    });
    m_files->open = std::move(open);
    m_files->changed = [this] { refresh(); };
    m_rateLimitChanges = m_model.github().rateLimit().observe([this](const auto& limit) { showRateLimitNote(m_rateLimit, limit); });
    // The observer is there for later changes; this shows the limit as it stands now.
    showRateLimitNote(m_rateLimit, m_model.github().rateLimit().get());
    // Loading comes last, so that a change it reports finds every widget and callback in place.
    m_files->load();
}

RepoFilesPageView::~RepoFilesPageView()
{
    // The observer and both callbacks capture this, so they are cut before the model is destroyed
    // and cannot reach a half-destroyed page.
    m_rateLimitChanges.reset();
    m_files->changed = nullptr;
    m_files->open = nullptr;
    m_files.reset();
}

void RepoFilesPageView::refresh()
{
    const auto& files = *m_files;
    bool loading = files.loading();
    gtk_widget_set_visible(m_spinner, loading);
    // Emptied on each pass, or repeated refreshes would stack up error rows.
    while (GtkWidget* child = gtk_widget_get_first_child(m_errorArea))
        gtk_box_remove(GTK_BOX(m_errorArea), child);
    if (!loading && files.error())
        gtk_box_append(GTK_BOX(m_errorArea), makeGitHubErrorRow(*files.error()));
    // This asks for the full file list, not the filtered one: a filter that matches nothing leaves
    // the field visible, so the user can still change it.
    bool listing = !loading && !files.error() && !files.files().empty();
    gtk_widget_set_visible(GTK_WIDGET(m_filter), listing);
    gtk_widget_set_visible(GTK_WIDGET(m_list), listing);
    // After typing, the handler has already copied the text into the filter, so the two are equal
    // and the entry, with its cursor, is left alone.
    if (listing && files.filter != gtk_editable_get_text(m_filter)) {
        // The page's own target path became the filter.
        m_settingFilter = true;
        gtk_editable_set_text(m_filter, files.filter.c_str());
        m_settingFilter = false;
    }
    rebuildRows();
    auto empty = files.emptyText();
    gtk_label_set_text(m_empty, empty ? empty->c_str() : "");
    gtk_widget_set_visible(GTK_WIDGET(m_empty), empty.has_value());
    bool offline = listing && files.cached();
    gtk_label_set_text(m_footer, offline ? "Saved list. You are offline." : "");
    gtk_widget_set_visible(GTK_WIDGET(m_footer), offline);
}

void RepoFilesPageView::rebuildRows()
{
    // While loading or after an error the list counts as empty, which clears rows of an earlier
    // result.
    auto listed = m_files->loading() || m_files->error() ? std::vector<RepoFile> {} : m_files->listed();
    // If typing one more letter still matches the same three files, their rows stay as they are.
    // Two empty lists fall through, which costs nothing as there are no rows to remove or add.
    if (listed == m_shown && gtk_widget_get_first_child(GTK_WIDGET(m_list)))
        return;
    m_shown = std::move(listed);
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(m_list)))
        gtk_list_box_remove(m_list, child);
    for (const auto& file : m_shown) {
        GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_box_append(GTK_BOX(line), gtk_image_new_from_icon_name("text-x-generic-symbolic"));
        GtkWidget* path = gtk_label_new(file.path.c_str());
        gtk_label_set_xalign(GTK_LABEL(path), 0);
        gtk_label_set_single_line_mode(GTK_LABEL(path), TRUE);
        gtk_label_set_ellipsize(GTK_LABEL(path), PANGO_ELLIPSIZE_MIDDLE);
        gtk_box_append(GTK_BOX(line), path);
        GtkWidget* row = gtk_list_box_row_new();
        gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), line);
        sidebar::setAccessibleLabel(row, file.path);
        AppModel* model = &m_model;
        // The closure keeps its own copy of the file and the model's address, so it depends
        // neither on m_shown nor on this view. It reads the projects when the menu opens, so
        // projects added after the row was made are offered too.
        sidebar::attachContextMenu(row, [model, file] {
            return std::vector<MenuItem> { remoteFileMenu(file, model->projects.get(),
                [model](const RepoFile& picked, const Uuid& project) { model->addGitHubFile(picked, project); }) };
        });
        gtk_list_box_append(m_list, row);
    }
}

}
