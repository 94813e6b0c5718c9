#pragma once

#include <LibraryBrowser/GitHubSignIn.h>

#include <AppModel/AttachedSheet.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace ostrel {

// The "Sign In to GitHub" sheet over `parent`: a token field, the check with its progress, and
// the reason a sign-in failed. It closes on success, on Cancel or Escape (which stop a check
// still running, so nothing is kept); then `closed` runs once, in a later main-loop turn, and the
// owner destroys the view. Main thread; account and pool outlive it.
class GitHubSignInSheetView {
public:
    GitHubSignInSheetView(GtkWindow* parent, GitHubAccount& account, WorkerPool& pool, std::function<void()> closed);
    ~GitHubSignInSheetView();
    GitHubSignInSheetView(const GitHubSignInSheetView&) = delete;
    GitHubSignInSheetView& operator=(const GitHubSignInSheetView&) = delete;

    GtkWindow* window() const { return m_sheet->window(); }
    GitHubSignIn& model() { return m_model; }
    GtkEditable* tokenField() const { return m_token; }
    GtkButton* signInButton() const { return m_signIn; }
    GtkButton* cancelButton() const { return m_cancel; }
    GtkLabel* errorLabel() const { return m_errorText; }
    GtkWidget* progress() const { return m_progress; }

private:
    void refresh();

    GitHubSignIn m_model;
    std::function<void()> m_closed;
    GtkEditable* m_token = nullptr;
    GtkButton* m_signIn = nullptr;
    GtkButton* m_cancel = nullptr;
    GtkWidget* m_progress = nullptr;
    GtkWidget* m_error = nullptr;
    GtkLabel* m_errorText = nullptr;
    std::unique_ptr<AttachedSheet> m_sheet;
};

}
