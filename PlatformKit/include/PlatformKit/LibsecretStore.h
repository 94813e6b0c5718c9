#pragma once

#include <PlatformKit/ApplicationID.h>
#include <PlatformKit/SecretStore.h>

namespace ostrel {

// The user's keyring through the freedesktop Secret Service (libsecret). Items go to the default
// collection under the schema below, with the attributes "service" and "account".
class LibsecretStore final : public SecretStore {
public:
    static constexpr const char* schemaName = "org.ostrelmd.OstrelMD.Secret";

    std::optional<std::string> read(std::string_view service, std::string_view account) const override;
    void write(std::string_view service, std::string_view account, std::string_view secret) override;
    void remove(std::string_view service, std::string_view account) override;
};

static_assert(std::string_view(LibsecretStore::schemaName).starts_with(kApplicationID));

}
