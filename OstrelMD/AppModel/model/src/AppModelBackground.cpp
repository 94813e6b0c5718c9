#include "AppModelBackground.h"

#include <AppModel/HistoryKeepSetting.h>

#include <gio/gio.h>

#include <utility>

namespace ostrel {

namespace {

// How long quitting waits for the version history to be written.
constexpr Duration kQuitFlushTimeout = std::chrono::seconds(2);

}


void AppModel::observeTermination()
{
    // The application quits through its "shutdown"; a model made without one (tests, tools)
    // has nothing to observe.
    GApplication* application = g_application_get_default();
    if (!application)
        return;
    m_background->quitObserver = connectSignal(application, "shutdown", [this] { flushWrites(); });
}

void AppModel::flushWrites()
{
    if (std::exchange(m_background->writesFlushed, true))
        return;
    m_history->flush(kQuitFlushTimeout);
    // The library's queued writes (a save's read and place) are committed before quitting.
    if (m_store)
        m_store->finishQueuedWrites();
}

void AppModel::pruneHistory()
{
    applyKeepSetting(*m_history, m_services.settings);
}

void AppModel::checkKeyring()
{
    // The login comes from the settings; when the keyring cannot even be asked for its token,
    // GitHub stays signed out for this session (the stored login is kept for the next one).
    if (!m_github->isSignedIn())
        return;
    auto job = [secrets = &m_services.secrets, service = m_github->tokens().service(),
                   account = m_github->tokens().account()]() -> std::optional<std::string> {
        try {
            (void)secrets->read(service, account);
            return std::nullopt;
        } catch (const SecretStoreError& error) {
            return std::string(error.what());
        }
    };
    auto done = [alive = std::weak_ptr<bool>(m_alive), this](Outcome<std::optional<std::string>> outcome) {
        if (!alive.lock() || !outcome.hasValue() || !outcome.value())
            return;
        m_log.error("GitHub is signed out: the keyring cannot be reached: %{public}s", *outcome.value());
        m_github->login().set(std::nullopt);
    };
    m_services.pool.run(std::move(job), std::move(done), m_background->keyringCheck.get_token());
}

}
