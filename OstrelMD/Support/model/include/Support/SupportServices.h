#pragma once

#include <Support/SupportConfig.h>

#include <SupportKit/SupportPass.h>
#include <SupportKit/SupportReceipt.h>
#include <SupportKit/SupportRequest.h>

#include <PlatformKit/HttpClient.h>
#include <PlatformKit/SecretStore.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/WorkerPool.h>

#include <functional>
#include <optional>
#include <string>

namespace ostrel {

// The operations the contact-support model calls, so that tests (and other implementations) can
// take the network clients' place. The tasks throw SupportError for a service failure and
// Cancelled when stopped.
struct SupportServices {
    std::function<Task<SupportReceipt>(SupportRequest request, std::string bearer)> send;
    std::function<Task<void>(std::string email)> startPass;
    std::function<Task<SupportPass>(std::string email, std::string code)> confirmPass;
    std::function<Task<SupportPass>(std::string identityToken, std::string nonce)> confirmApple;
    // Stores the pass in the keyring, or deletes it when given none; never fails.
    std::function<void(std::optional<SupportPass>)> keepPass;

    // The product identifier the support-pass service knows this application by.
    static constexpr const char* productIdentifier = "org.ostrelmd.OstrelMD";

    // The network clients of the configuration over `session`, run on `pool`, keeping the pass
    // in `secrets`. Everything passed must outlive the services and the work they started.
    static SupportServices live(const SupportConfig& config, const HttpClient& session, WorkerPool& pool,
        SecretStore& secrets);
};

}
