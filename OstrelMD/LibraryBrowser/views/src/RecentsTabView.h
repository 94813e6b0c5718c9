#pragma once

#include <LibraryBrowser/RecentsList.h>

#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <vector>

namespace ostrel {

// The Recents tab's widgets: the "Recents" list of documents (selectable, tagged with their
// pointer ids) and, while there are any, the "GitHub" list of recent repositories (buttons).
// Follows the model's recents and states and the account's repositories; a list's rows are made
// anew only when what they show changed.
class RecentsTabView {
public:
    RecentsTabView(AppModel& model, RecentsList& list, std::function<void(const Uuid&)> choose);
    ~RecentsTabView();
    RecentsTabView(const RecentsTabView&) = delete;
    RecentsTabView& operator=(const RecentsTabView&) = delete;

    GtkWidget* widget() const { return m_root; }
    GtkListBox* documents() const { return m_documents; }
    GtkListBox* repositories() const { return m_repositories; }
    // Highlights the row of the selected document, or none.
    void showSelection(const std::optional<Uuid>& selection);

private:
    void rebuild();
    void showDocuments(const std::vector<RecentsList::Row>& rows);
    void showRepositories(const std::vector<Repo>& repos);
    GtkWidget* documentRow(const RecentsList::Row& row);

    AppModel& m_model;
    RecentsList& m_list;
    std::function<void(const Uuid&)> m_choose;
    GtkWidget* m_root = nullptr;
    GtkListBox* m_documents = nullptr;
    GtkWidget* m_repositoriesHeading = nullptr;
    GtkListBox* m_repositories = nullptr;
    std::optional<Uuid> m_selection;
    // What the lists show; none before they are first filled.
    std::optional<std::vector<RecentsList::Row>> m_shownRows;
    std::optional<std::vector<Repo>> m_shownRepos;
    Subscription m_recentsChanges;
    Subscription m_statesChanges;
    Subscription m_reposChanges;
};

// The widget of a repository row: its icon, full name and description (caption, one line).
GtkWidget* makeRepoRow(const Repo& repo);
// The id a sidebar row stands for, as tagged by tagRow(); none for an untagged row.
std::optional<Uuid> rowID(GtkListBoxRow* row);
void tagRow(GtkListBoxRow* row, const Uuid& id);

}
