#pragma once

#include <LibraryBrowser/GitHubSettingsModel.h>
#include <LibraryBrowser/GitHubSignInSheetView.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <memory>

namespace ostrel {

// The account part of the settings window's GitHub pane: who is signed in, "Sign In…" (the
// sign-in sheet) or "Sign Out…" (after a confirmation). Follows the account's login at once.
// Sheets and dialogs go over the window the widget is in. Main thread; account and pool outlive it.
class GitHubSettingsView {
public:
    GitHubSettingsView(GitHubAccount& account, WorkerPool& pool);
    ~GitHubSettingsView();
    GitHubSettingsView(const GitHubSettingsView&) = delete;
    GitHubSettingsView& operator=(const GitHubSettingsView&) = delete;

    GtkWidget* widget() const { return m_root.get(); }
    GtkLabel* statusLabel() const { return m_status; }
    // "Sign In…" or "Sign Out…".
    GtkButton* actionButton() const { return m_action; }
    GtkLabel* errorLabel() const { return m_error; }
    GtkWindow* confirmation() const { return m_confirmation; }
    GitHubSignInSheetView* signInSheet() const { return m_signIn.get(); }
    GitHubSettingsModel& model() { return m_model; }

private:
    void refresh();
    void act();
    void confirmSignOut();
    void closeConfirmation();

    GitHubAccount& m_account;
    WorkerPool& m_pool;
    GitHubSettingsModel m_model;
    GObjectPtr<GtkWidget> m_root;
    GtkLabel* m_status = nullptr;
    GtkButton* m_action = nullptr;
    GtkLabel* m_error = nullptr;
    GtkWindow* m_confirmation = nullptr;
    std::unique_ptr<GitHubSignInSheetView> m_signIn;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Subscription m_loginChanges;
};

}
