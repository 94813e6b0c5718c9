/*
 * Keeps secrets in a map keyed by service and account, with a switch that makes reads, writes and
 * removals throw a chosen error. One mutex guards both the map and the switch.
 */
#include <PlatformKit/InMemorySecretStore.h>

namespace ostrel {

// Callers hold m_mutex, since this reads m_failure without locking. It runs before the map is
// touched, so a refused write or removal changes nothing.
void InMemorySecretStore::throwIfFailing() const
{
    if (m_failure)
        throw SecretStoreError(*m_failure, "Secret store: the in-memory store was told to fail");
}

std::optional<std::string> InMemorySecretStore::read(std::string_view service, std::string_view account) const
{
    std::lock_guard guard(m_mutex);
    throwIfFailing();
    auto found = m_secrets.find({ std::string(service), std::string(account) });
    if (found == m_secrets.end())
        return std::nullopt;
    return found->second;
}

void InMemorySecretStore::write(std::string_view service, std::string_view account, std::string_view secret)
{
    std::lock_guard guard(m_mutex);
    throwIfFailing();
    m_secrets[{ std::string(service), std::string(account) }] = std::string(secret);
}

void InMemorySecretStore::remove(std::string_view service, std::string_view account)
{
    std::lock_guard guard(m_mutex);
    throwIfFailing();
    // Erasing an absent key does nothing, so removing twice is no error.
    m_secrets.erase({ std::string(service), std::string(account) });
}

void InMemorySecretStore::setFailure(std::optional<SecretStoreErrorCode> code)
{
    std::lock_guard guard(m_mutex);
    m_failure = code;
}

std::size_t InMemorySecretStore::count() const
{
    std::lock_guard guard(m_mutex);
    // Does not consult the failure switch, so the count stays readable while other calls throw.
    return m_secrets.size();
}

}
