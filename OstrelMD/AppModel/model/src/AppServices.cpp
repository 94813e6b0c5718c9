/*
 * Bundles this object's own settings and secrets with the system clock, the shared worker pool and
 * the shared GitHub session for the model.
 */
#include <AppModel/AppServices.h>

#include <GitHubKit/GitHubClient.h>

namespace ostrel {

StandardAppServices::StandardAppServices()
    : m_settings(Clock::system(), Settings::defaultFile())
{
}

AppServices StandardAppServices::services()
{
    return AppServices {
        .clock = Clock::system(),
        .settings = m_settings,
        .secrets = m_secrets,
        .pool = WorkerPool::shared(),
        .session = GitHubClient::sharedSession(),
    };
}

}
