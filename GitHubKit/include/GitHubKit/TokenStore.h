#pragma once

#include <PlatformKit/SecretStore.h>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// One secret string (an access token, a support pass) in the user's keyring under a service and
// an account name. The secret goes nowhere else: it is not logged, shown or written to a file.
// Calls block on the keyring daemon; make them on a worker. Safe from any thread.
class TokenStore {
public:
    class Failure : public std::exception {
    public:
        enum class Code { keychain };

        explicit Failure(const SecretStoreError& error);
        Code code() const { return Code::keychain; }
        // The keyring's own status code (0 when it gave none) and its kind of failure.
        int status() const { return m_status; }
        SecretStoreErrorCode reason() const { return m_reason; }
        const char* what() const noexcept override { return m_message.c_str(); }

        friend bool operator==(const Failure& a, const Failure& b)
        {
            return a.m_status == b.m_status && a.m_reason == b.m_reason;
        }

    private:
        int m_status;
        SecretStoreErrorCode m_reason;
        std::string m_message;
    };

    // `secrets` must outlive the store and every copy of it.
    TokenStore(SecretStore& secrets, std::string service, std::string account);

    const std::string& service() const { return m_service; }
    const std::string& account() const { return m_account; }

    // The secret, or empty when there is none, it is not UTF-8, or the keyring cannot be asked
    // (locked, no daemon): callers see that as signed out.
    std::optional<std::string> read() const;
    // Stores the secret, replacing any earlier one. Throws Failure.
    void save(std::string_view secret) const;
    // Removes the secret; a missing one is not an error. Throws Failure when the keyring refuses,
    // so a sign-out never claims to have removed a token that is still there.
    void remove() const;

private:
    SecretStore* m_secrets;
    std::string m_service;
    std::string m_account;
};

}
