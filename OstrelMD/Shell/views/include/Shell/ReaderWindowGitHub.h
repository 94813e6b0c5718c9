#pragma once

#include <Shell/ReaderWindowController.h>

#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <memory>

namespace ostrel {

class GitHubBrowserView;

// The "Open from GitHub" sheet of a reader window: up while the controller's githubShown() is
// true, starting at its githubStart(). A picked file joins the library as a GitHub document and
// becomes the window's selection; when it cannot be registered the window stays as it was.
// Closing the sheet sets githubShown() back to false. Main thread; lives as long as its window.
class ReaderWindowGitHub {
public:
    ReaderWindowGitHub(GtkWindow* window, ReaderWindowController& controller);
    ~ReaderWindowGitHub();
    ReaderWindowGitHub(const ReaderWindowGitHub&) = delete;
    ReaderWindowGitHub& operator=(const ReaderWindowGitHub&) = delete;

    // The sheet while it is up; null otherwise.
    GitHubBrowserView* browser() const { return m_browser.get(); }

private:
    void show();
    void hide();
    void open(const RepoFile& file);
    void closed();

    GtkWindow* m_window;
    ReaderWindowController& m_controller;
    std::unique_ptr<GitHubBrowserView> m_browser;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Subscription m_shown;
};

}
