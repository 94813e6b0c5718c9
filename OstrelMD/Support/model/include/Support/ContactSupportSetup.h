#pragma once

#include <Support/SupportConfig.h>
#include <Support/SupportSender.h>
#include <Support/SupportServices.h>

#include <PlatformKit/HttpClient.h>
#include <PlatformKit/SecretStore.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/WorkerPool.h>

#include <functional>
#include <optional>
#include <string>

namespace ostrel {

// What the Contact Support window makes its model from. Everything referred to must outlive the
// window.
struct ContactSupportSetup {
    // Without one the window says that support is not set up.
    std::optional<SupportConfig> config;
    std::function<SupportServices(const SupportConfig&)> services;
    // The sender of the stored pass; blocks on the keyring, so it runs on `pool`.
    std::function<SupportSender()> currentSender;
    Settings* defaults = nullptr;
    std::function<std::string()> info;
    WorkerPool* pool = nullptr;

    // The application's own: the bundled configuration, the network clients over `session`, the
    // pass in `secrets`.
    static ContactSupportSetup standard(Settings& defaults, SecretStore& secrets, WorkerPool& pool,
        const HttpClient& session, std::function<std::string()> info);
};

}
