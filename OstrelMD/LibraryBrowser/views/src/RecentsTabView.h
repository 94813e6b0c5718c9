#pragma once

#include <LibraryBrowser/RecentsList.h>

#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <functional>
#include <optional>

namespace ostrel {

// The Recents tab's widgets: the "Recents" list of documents (selectable, tagged with their
// pointer ids) and, while there are any, the "GitHub" list of recent repositories (buttons).
// Rebuilt whenever the model's recents or states or the account's repositories change.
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
    GtkWidget* documentRow(const RecentsList::Row& row);

    AppModel& m_model;
    RecentsList& m_list;
    std::function<void(const Uuid&)> m_choose;
    GtkWidget* m_root = nullptr;
    GtkListBox* m_documents = nullptr;
    GtkWidget* m_repositoriesHeading = nullptr;
    GtkListBox* m_repositories = nullptr;
    std::optional<Uuid> m_selection;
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
