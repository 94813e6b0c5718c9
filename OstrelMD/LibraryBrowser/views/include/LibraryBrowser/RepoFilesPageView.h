#pragma once

#include <LibraryBrowser/RepoFilesModel.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

namespace ostrel {

class AppModel;

// A repository page of the "Open from GitHub" sheet: the loading state, the error, or the
// repository's markdown files with their filter; a file row opens the file, its context menu
// adds it to a project. Loads when made. Main thread; the model outlives it.
class RepoFilesPageView {
public:
    RepoFilesPageView(AppModel& model, RepoTarget target, std::function<void(const RepoFile&)> open);
    ~RepoFilesPageView();
    RepoFilesPageView(const RepoFilesPageView&) = delete;
    RepoFilesPageView& operator=(const RepoFilesPageView&) = delete;

    GtkWidget* widget() const { return m_root.get(); }
    RepoFilesModel& model() { return *m_files; }
    GtkEditable* filterField() const { return m_filter; }
    GtkListBox* filesList() const { return m_list; }
    // The empty or no-match text, the error and the offline footer, for tests.
    GtkLabel* emptyLabel() const { return m_empty; }
    GtkWidget* errorArea() const { return m_errorArea; }
    GtkLabel* footerLabel() const { return m_footer; }

private:
    void refresh();
    void rebuildRows();

    AppModel& m_model;
    std::unique_ptr<RepoFilesModel> m_files;
    GObjectPtr<GtkWidget> m_root;
    GtkWidget* m_spinner = nullptr;
    GtkWidget* m_errorArea = nullptr;
    GtkEditable* m_filter = nullptr;
    GtkListBox* m_list = nullptr;
    GtkLabel* m_empty = nullptr;
    GtkLabel* m_footer = nullptr;
    GtkLabel* m_rateLimit = nullptr;
    std::vector<RepoFile> m_shown;
    bool m_settingFilter = false;
    Subscription m_rateLimitChanges;
};

}
