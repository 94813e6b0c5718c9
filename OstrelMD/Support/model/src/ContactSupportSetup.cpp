/*
 * Wires the window's setup to the real settings, keyring, network session and worker pool,
 * capturing them by reference.
 */
#include <Support/ContactSupportSetup.h>

#include <Support/SupportPassStore.h>

#include <chrono>

namespace ostrel {

ContactSupportSetup ContactSupportSetup::standard(Settings& defaults, SecretStore& secrets, WorkerPool& pool,
    const HttpClient& session, std::function<std::string()> info)
{
    ContactSupportSetup setup;
    setup.config = SupportConfig::fromBundle();
    // The configuration arrives as an argument, so a caller may replace `config` after this and
    // still use these services.
    setup.services = [&session, &pool, &secrets](const SupportConfig& config) {
        return SupportServices::live(config, session, pool, secrets);
    };
    setup.currentSender = [&secrets, &pool] {
        return SupportPassStore(secrets, pool).currentSender(std::chrono::system_clock::now());
    };
    setup.defaults = &defaults;
    setup.info = std::move(info);
    setup.pool = &pool;
    return setup;
}

}
