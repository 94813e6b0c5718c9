#pragma once

#include <GitHubKit/GitHubAccount.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/WorkerPool.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace ostrel {

// The sign-in sheet's controller: checks a pasted token with GitHub, keeps it in the keyring and
// signs the account in. Cancel stops a running check and leaves the account as it was: no token
// is kept and no login recorded. Main thread only; the account and pool must outlive it.
class GitHubSignIn {
public:
    // The page where a fine-grained personal access token is made.
    static constexpr const char* tokenPageAddress = "https://github.com/settings/personal-access-tokens/new";

    GitHubSignIn(GitHubAccount& account, WorkerPool& pool);
    // Stops a running sign-in as Cancel does.
    ~GitHubSignIn();
    GitHubSignIn(const GitHubSignIn&) = delete;
    GitHubSignIn& operator=(const GitHubSignIn&) = delete;

    std::string token;
    bool checking() const { return m_checking; }
    const std::optional<std::string>& error() const { return m_error; }
    // Whether the Sign In button is enabled: the token has more than spaces and tabs.
    bool canSignIn() const;

    // Starts a check unless one is running. On success `dismiss` is called; on failure `error`
    // holds why.
    void signIn();
    // Stops a running check, keeps nothing, and dismisses.
    void cancel();

    // Called after every change of `checking` or `error`.
    std::function<void()> changed;
    std::function<void()> dismiss;

private:
    struct Commit;
    Task<void> attempt(std::string token, std::shared_ptr<Commit> commit);
    void finish(std::optional<std::string> error);
    void notify();

    GitHubAccount& m_account;
    WorkerPool& m_pool;
    bool m_checking = false;
    std::optional<std::string> m_error;
    std::shared_ptr<Commit> m_commit;
    std::optional<std::stop_source> m_stop;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
