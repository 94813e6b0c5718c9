#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

enum class SecretStoreErrorCode {
    unavailable,  // no secret service answers on the session bus
    locked,       // the keyring is locked and was not unlocked
    failed,       // the service refused the operation
};

class SecretStoreError : public std::exception {
public:
    // `status` is the backend's own error code (0 when it gave none), kept for callers that show it.
    SecretStoreError(SecretStoreErrorCode code, std::string message, int status = 0);

    SecretStoreErrorCode code() const { return m_code; }
    int status() const { return m_status; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    SecretStoreErrorCode m_code;
    std::string m_message;
    int m_status;
};

// Secrets (tokens, passes) kept by service and account name. A secret is bytes; whether they must
// be text is the caller's business. Secrets are never logged, and no implementation writes them
// to a file in the clear. Calls block (the real store talks to a daemon, which may prompt the
// user): make them on a worker. Implementations are safe to call from several threads.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The secret stored for (service, account); empty when there is none.
    // Throws SecretStoreError when the store cannot be asked.
    virtual std::optional<std::string> read(std::string_view service, std::string_view account) const = 0;
    // Stores `secret`, replacing any secret held for (service, account). Throws SecretStoreError.
    virtual void write(std::string_view service, std::string_view account, std::string_view secret) = 0;
    // Removes the secret; removing one that does not exist is not an error. Throws SecretStoreError.
    virtual void remove(std::string_view service, std::string_view account) = 0;
};

}
