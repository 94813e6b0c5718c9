#pragma once

#include <PlatformKit/Clock.h>
#include <PlatformKit/HttpClient.h>
#include <PlatformKit/LibsecretStore.h>
#include <PlatformKit/SecretStore.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/WorkerPool.h>

#include <filesystem>

namespace ostrel {

// What the application model and its windows run on. The application makes these once; each
// must outlive the model, and the secret store also a keyring call the model started on the
// pool just before it went (the pool's jobs are not waited for). Tests pass a virtual clock, settings in a temporary folder, the
// in-memory secret store and a small pool.
struct AppServices {
    Clock& clock;
    Settings& settings;
    SecretStore& secrets;
    WorkerPool& pool;
    // The HTTP session of the GitHub client.
    const HttpClient& session;
    // The table of mounted file systems whose changes make the model look at its volumes again.
    // Tests name a table of their own: other programs mount and unmount while they run.
    std::filesystem::path mountTable = "/proc/self/mountinfo";
};

// The services of the running application: the system clock, the settings file
// ($XDG_CONFIG_HOME/ostrelmd/settings.ini), the user's keyring through the Secret Service, the
// shared worker pool and the GitHub client's shared session. Nothing here talks to the keyring
// or the network until asked. Main thread only.
class StandardAppServices {
public:
    StandardAppServices();
    StandardAppServices(const StandardAppServices&) = delete;
    StandardAppServices& operator=(const StandardAppServices&) = delete;

    AppServices services();
    Settings& settings() { return m_settings; }

private:
    Settings m_settings;
    LibsecretStore m_secrets;
};

}
