/*
 * Tells a settings page which GitHub login is active and runs the sign-out as a detached task. The
 * task's callback clears the busy flag, records a failure and calls changed a second time. A
 * separate helper at the end filters addresses by their scheme.
 */
#include <LibraryBrowser/GitHubSettingsModel.h>

#include <PlatformKit/Outcome.h>

#include <algorithm>
#include <cctype>

namespace ostrel {

GitHubSettingsModel::GitHubSettingsModel(GitHubAccount& account)
    : m_account(account)
{
}

GitHubSettingsModel::~GitHubSettingsModel()
{
    if (m_stop)
        m_stop->request_stop();
}

std::string GitHubSettingsModel::statusText() const
{
    if (const auto& login = m_account.login().get())
        return "Signed in as " + *login;
    return "Public repositories open without signing in. Sign in with a token to read private ones.";
}

void GitHubSettingsModel::signOut()
{
    if (m_signingOut)
        return;
    m_signingOut = true;
    m_error.reset();
    if (changed)
        changed();
    // The callback may run after the model is gone, so it must find m_alive still held before it
    // touches a member.
    std::weak_ptr<bool> alive = m_alive;
    m_stop = startDetached(m_account.signOut(), [this, alive](Outcome<void> outcome) {
        if (!alive.lock())
            return;
        m_signingOut = false;
        m_stop.reset();
        // The account reports a refused removal and keeps the login; say so rather than look
        // signed out while the token is still in the keyring.
        if (!outcome.hasValue())
            m_error = signOutFailure;
        if (changed)
            changed();
    });
}

std::optional<std::string> authorisationAddress(const std::optional<std::string>& url)
{
    if (!url || url->size() <= 8)
        return std::nullopt;
    std::string scheme = url->substr(0, 8);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    if (scheme != "https://")
        return std::nullopt;
    return url;
}

}
