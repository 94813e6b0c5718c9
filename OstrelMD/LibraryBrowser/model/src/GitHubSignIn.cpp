/*
 * Signs in to GitHub with a token: the text is trimmed, checked by asking the service for its
 * user, saved to the token store, and after that the login is recorded. signIn() starts this as a
 * detached coroutine, and its outcome reaches finish() as success or as an error text. cancel()
 * can run while a worker is saving, so the two share a Commit whose lock puts them in order.
 */
#include <LibraryBrowser/GitHubSignIn.h>

#include "BlankText.h"

#include <GitHubKit/GitHubError.h>
#include <GitHubKit/TokenStore.h>
#include <PlatformKit/HttpError.h>
#include <PlatformKit/Outcome.h>

#include <mutex>

namespace ostrel {

// Decides between a token being saved and the sign-in being cancelled: whichever takes the lock
// first wins, and a cancel that comes after the save removes the token again.
struct GitHubSignIn::Commit {
    std::mutex lock;
    bool cancelled = false;
    bool saved = false;
};

namespace {

const char* const keyringFailure = "The token could not be saved in the Keychain.";

// The token as the account keeps it: without white space or line breaks at either end.
std::string trimmedToken(const std::string& text)
{
    const char* blanks = " \t\r\n";
    auto start = text.find_first_not_of(blanks);
    if (start == std::string::npos)
        return {};
    // For "  abc\n" the first kept character is at 2 and the last at 4, so the length is 4 - 2 + 1
    // = 3.
    return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

}

GitHubSignIn::GitHubSignIn(GitHubAccount& account, WorkerPool& pool)
    : m_account(account)
    , m_pool(pool)
{
}

GitHubSignIn::~GitHubSignIn()
{
    auto notify = std::move(changed);
    auto close = std::move(dismiss);
    if (m_checking)
        cancel();
}

bool GitHubSignIn::canSignIn() const
{
    return !isBlank(token);
}

void GitHubSignIn::signIn()
{
    if (m_checking)
        return;
    m_checking = true;
    m_error.reset();
    notify();
    // Each attempt gets its own Commit, so the cancelled flag of an earlier attempt cannot stop
    // this one.
    m_commit = std::make_shared<Commit>();
    std::weak_ptr<bool> alive = m_alive;
    m_stop = startDetached(attempt(token, m_commit), [this, alive](Outcome<void> outcome) {
        if (!alive.lock())
            return;
        if (outcome.hasValue()) {
            finish(std::nullopt);
            return;
        }
        // The outcome carries an exception pointer; rethrowing it lets the handlers choose the
        // message by type.
        try {
            std::rethrow_exception(outcome.error());
        } catch (const Cancelled&) {
            // Cancel already settled the state.
        } catch (const GitHubError& error) {
            finish(error.errorDescription());
        } catch (const HttpError&) {
            // The service could not be reached at all.
            finish(GitHubError::offline().errorDescription());
        } catch (...) {
            finish(keyringFailure);
        }
    });
}

// The parameters are values because the coroutine can outlive the call that started it, and
// because the token field may be edited while the check runs.
Task<void> GitHubSignIn::attempt(std::string token, std::shared_ptr<Commit> commit)
{
    std::string trimmed = trimmedToken(token);
    // The user is fetched before anything is stored, so an exception here leaves both the token
    // store and the recorded login untouched.
    GitHubUser user = co_await onWorker(
        m_pool,
        [](std::shared_ptr<const GitHubClient> client, std::string token, std::stop_token stop) { return client->user(token, stop); },
        m_account.client(), trimmed);
    co_await onWorker(
        m_pool,
        [](TokenStore tokens, std::string token, std::shared_ptr<Commit> commit) {
            // The lock is held through the whole save, so cancel() meets either a save not yet
            // begun or one that has ended. If save() throws, saved stays false.
            std::lock_guard lock(commit->lock);
            if (commit->cancelled)
                return;
            tokens.save(token);
            commit->saved = true;
        },
        m_account.tokens(), trimmed, commit);
    m_account.login().set(user.login);
    m_account.defaults().setString(GitHubAccount::loginKey, user.login);
    m_account.copyRateLimit();
}

void GitHubSignIn::cancel()
{
    if (m_checking && m_commit) {
        bool saved;
        {
            // Both flags are handled under one lock. If saved is still false, a worker that takes
            // the lock later sees cancelled and skips the save; if it is true, the token is
            // removed below.
            std::lock_guard lock(m_commit->lock);
            m_commit->cancelled = true;
            saved = m_commit->saved;
        }
        if (m_stop)
            m_stop->request_stop();
        if (saved) {
            // The token went into the keyring just before Cancel: take it out again.
            m_pool.submit([tokens = m_account.tokens()](std::stop_token) mutable {
                try {
                    tokens.remove();
                } catch (...) {
                }
            }, {});
        }
        m_checking = false;
        m_commit.reset();
        m_stop.reset();
        notify();
    }
    if (dismiss)
        dismiss();
}

// No error means success and closes the view; an error text leaves it open and is kept for
// display.
void GitHubSignIn::finish(std::optional<std::string> error)
{
    m_commit.reset();
    m_stop.reset();
    if (!error && dismiss)
        dismiss();
    m_error = std::move(error);
    m_checking = false;
    notify();
}

void GitHubSignIn::notify()
{
    if (changed)
        changed();
}

}
