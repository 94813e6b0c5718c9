#pragma once

#include <PlatformKit/SecretStore.h>

#include <map>
#include <mutex>
#include <utility>

namespace ostrel {

// A secret store in memory, for tests. It can be told to fail, to exercise callers' error paths.
class InMemorySecretStore final : public SecretStore {
public:
    std::optional<std::string> read(std::string_view service, std::string_view account) const override;
    void write(std::string_view service, std::string_view account, std::string_view secret) override;
    void remove(std::string_view service, std::string_view account) override;

    // From now on every operation throws SecretStoreError with `code`; std::nullopt heals it.
    void setFailure(std::optional<SecretStoreErrorCode> code);
    std::size_t count() const;

private:
    void throwIfFailing() const;

    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, std::string> m_secrets;
    std::optional<SecretStoreErrorCode> m_failure;
};

}
