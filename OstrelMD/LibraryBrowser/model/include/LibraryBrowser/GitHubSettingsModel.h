#pragma once

#include <GitHubKit/GitHubAccount.h>
#include <PlatformKit/Task.h>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace ostrel {

// The GitHub settings pane's account section: who is signed in, and signing out. When the
// keyring refuses to remove the token the account stays signed in and the failure is shown.
// Main thread only; the account must outlive it.
class GitHubSettingsModel {
public:
    static constexpr const char* signOutFailure = "The token could not be removed from the Keychain.";

    explicit GitHubSettingsModel(GitHubAccount& account);
    ~GitHubSettingsModel();

    // "Signed in as <login>", or the signed-out explanation.
    std::string statusText() const;
    bool isSignedIn() const { return m_account.isSignedIn(); }
    bool signingOut() const { return m_signingOut; }
    const std::optional<std::string>& error() const { return m_error; }

    // After the confirmation: removes the token, the saved copies and the login.
    void signOut();

    std::function<void()> changed;

private:
    GitHubAccount& m_account;
    bool m_signingOut = false;
    std::optional<std::string> m_error;
    std::optional<std::stop_source> m_stop;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The address behind the "Authorise…" button: only an https address is offered.
std::optional<std::string> authorisationAddress(const std::optional<std::string>& url);

}
