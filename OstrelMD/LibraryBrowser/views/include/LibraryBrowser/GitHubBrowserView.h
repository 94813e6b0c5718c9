#pragma once

#include <LibraryBrowser/GitHubBrowserModel.h>
#include <LibraryBrowser/GitHubSignInSheetView.h>
#include <LibraryBrowser/RepoFilesPageView.h>
#include <LibraryBrowser/YourReposModel.h>

#include <AppModel/AttachedSheet.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel {

class AppModel;

// The "Open from GitHub" sheet over a reader window: the root page (the entry field, recent
// repositories, the user's own repositories or the sign-in offer, the rate-limit note) and the
// repository pages above it. A picked file goes to `open`, then the sheet closes; "Done",
// Escape and the close button close it too. `closed` runs once, in a later main-loop turn,
// after the sheet closed; the owner then destroys the view. Main thread; the model outlives it.
class GitHubBrowserView {
public:
    GitHubBrowserView(GtkWindow* parent, AppModel& model, std::optional<RepoTarget> start,
        std::function<void(const RepoFile&)> open, std::function<void()> closed);
    ~GitHubBrowserView();
    GitHubBrowserView(const GitHubBrowserView&) = delete;
    GitHubBrowserView& operator=(const GitHubBrowserView&) = delete;

    GtkWindow* window() const { return m_sheet->window(); }
    GitHubBrowserModel& browser() { return m_browser; }
    GtkEditable* entryField() const { return m_entry; }
    GtkButton* openButton() const { return m_open; }
    GtkLabel* entryErrorLabel() const { return m_entryError; }
    GtkListBox* recentList() const { return m_recent; }
    GtkButton* signInOffer() const { return m_signInOffer; }
    GtkButton* backButton() const { return m_back; }
    GtkButton* doneButton() const { return m_done; }
    GtkLabel* rateLimitLabel() const { return m_rateLimit; }
    // The signed-in user's repositories; null while signed out.
    YourReposModel* yourRepos() const { return m_yourRepos.get(); }
    GtkListBox* yourReposList() const { return m_yourReposList; }
    GtkEditable* yourReposSearch() const { return m_yourReposSearch; }
    GtkLabel* yourReposEmpty() const { return m_yourReposEmpty; }
    // The repository page on top; null on the root page.
    RepoFilesPageView* page() const { return m_pages.empty() ? nullptr : m_pages.back().get(); }
    GitHubSignInSheetView* signInSheet() const { return m_signIn.get(); }

private:
    GtkWidget* buildRootPage();
    void syncPages();
    void refreshEntry();
    void refreshRecent();
    void refreshAccount();
    void refreshYourRepos();
    void signIn();

    AppModel& m_model;
    GitHubBrowserModel m_browser;
    std::function<void()> m_closed;
    GtkStack* m_stack = nullptr;
    GtkLabel* m_title = nullptr;
    GtkButton* m_back = nullptr;
    GtkButton* m_done = nullptr;
    GtkEditable* m_entry = nullptr;
    GtkButton* m_open = nullptr;
    GtkLabel* m_entryError = nullptr;
    GtkWidget* m_recentSection = nullptr;
    GtkListBox* m_recent = nullptr;
    GtkWidget* m_signedOutSection = nullptr;
    GtkButton* m_signInOffer = nullptr;
    GtkWidget* m_signedInSection = nullptr;
    GtkWidget* m_yourReposSpinner = nullptr;
    GtkWidget* m_yourReposError = nullptr;
    GtkEditable* m_yourReposSearch = nullptr;
    GtkListBox* m_yourReposList = nullptr;
    GtkLabel* m_yourReposEmpty = nullptr;
    GtkLabel* m_yourReposFooter = nullptr;
    GtkLabel* m_rateLimit = nullptr;
    std::vector<Repo> m_yourReposShown;
    std::unique_ptr<YourReposModel> m_yourRepos;
    std::vector<std::unique_ptr<RepoFilesPageView>> m_pages;
    std::unique_ptr<GitHubSignInSheetView> m_signIn;
    std::unique_ptr<AttachedSheet> m_sheet;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Subscription m_loginChanges;
    Subscription m_recentChanges;
    Subscription m_rateLimitChanges;
};

}
