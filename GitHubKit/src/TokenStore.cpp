/*
 * Keeps one secret under a fixed service and account in a SecretStore that it borrows by pointer,
 * so that store must outlive it. A store error while reading counts as having no token, while
 * saving and removing pass it on as a Failure.
 */
#include <GitHubKit/TokenStore.h>

#include "TextPrivate.h"

namespace ostrel {

TokenStore::Failure::Failure(const SecretStoreError& error)
    : m_status(error.status())
    , m_reason(error.code())
    , m_message(std::string("Token store: ") + error.what())
{
}

TokenStore::TokenStore(SecretStore& secrets, std::string service, std::string account)
    : m_secrets(&secrets)
    , m_service(std::move(service))
    , m_account(std::move(account))
{
}

std::optional<std::string> TokenStore::read() const
{
    std::optional<std::string> secret;
    try {
        secret = m_secrets->read(m_service, m_account);
    } catch (const SecretStoreError&) {
        return std::nullopt;
    }
    // Bytes that are not UTF-8 count as no token as well.
    if (!secret || !isValidUTF8(*secret))
        return std::nullopt;
    return secret;
}

void TokenStore::save(std::string_view secret) const
{
    try {
        m_secrets->write(m_service, m_account, secret);
    } catch (const SecretStoreError& error) {
        throw Failure(error);
    }
}

void TokenStore::remove() const
{
    try {
        m_secrets->remove(m_service, m_account);
    } catch (const SecretStoreError& error) {
        throw Failure(error);
    }
}

}
