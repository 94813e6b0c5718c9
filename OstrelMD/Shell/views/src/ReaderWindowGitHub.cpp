#include <Shell/ReaderWindowGitHub.h>

#include <LibraryBrowser/GitHubBrowserView.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/MainLoop.h>

namespace ostrel {

ReaderWindowGitHub::ReaderWindowGitHub(GtkWindow* window, ReaderWindowController& controller)
    : m_window(window)
    , m_controller(controller)
{
    m_shown = controller.githubShown().observe([this](const bool& shown) {
        if (shown)
            show();
        else
            hide();
    });
    if (controller.githubShown().get())
        show();
}

ReaderWindowGitHub::~ReaderWindowGitHub()
{
    *m_alive = false;
    m_shown.reset();
    m_browser.reset();
}

void ReaderWindowGitHub::show()
{
    if (m_browser)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_browser = std::make_unique<GitHubBrowserView>(m_window, m_controller.model(), m_controller.githubStart().get(),
        [this, alive](const RepoFile& file) {
            if (auto living = alive.lock(); living && *living)
                open(file);
        },
        [this, alive] {
            if (auto living = alive.lock(); living && *living)
                closed();
        });
}

void ReaderWindowGitHub::hide()
{
    if (m_browser && m_browser->browser().dismiss)
        m_browser->browser().dismiss();
}

void ReaderWindowGitHub::open(const RepoFile& file)
{
    // A failure to register is logged by the model; the window keeps what it shows.
    m_controller.opening().openRemoteFile(file);
}

void ReaderWindowGitHub::closed()
{
    // The sheet is still inside its own callback: it goes in a later turn.
    if (m_browser)
        MainLoop::post([gone = std::shared_ptr<GitHubBrowserView>(std::move(m_browser))] { });
    // The start place is used once: the File menu's command opens the root page next time.
    m_controller.githubStart().set(std::nullopt);
    m_controller.githubShown().set(false);
}

}
