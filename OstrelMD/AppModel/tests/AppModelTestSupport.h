#pragma once

#include <PlatformKitTesting/ScopedEnvironment.h>
#include <AppModel/AppModel.h>

#include <PlatformKit/HttpClient.h>
#include <PlatformKit/InMemorySecretStore.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKit/WorkerPool.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::testing {


// What a model under test runs on: private XDG folders, a virtual clock, settings in a
// temporary file, the in-memory keyring, a one-thread pool and a mount table of its own (which
// never changes), so that a file system mounted elsewhere on the machine starts no pass here.
struct ModelServices {
    TemporaryFolder folder;
    ScopedEnvironment data { "XDG_DATA_HOME", folder / "data" };
    ScopedEnvironment cache { "XDG_CACHE_HOME", folder / "cache" };
    ScopedEnvironment config { "XDG_CONFIG_HOME", folder / "config" };
    VirtualClock clock;
    Settings settings { clock, folder / "config" / "settings.ini" };
    InMemorySecretStore secrets;
    WorkerPool pool { 1 };
    HttpClient session;

    AppServices services()
    {
        return AppServices { .clock = clock,
            .settings = settings,
            .secrets = secrets,
            .pool = pool,
            .session = session,
            .mountTable = folder / "mountinfo" };
    }
    std::filesystem::path dataFolder() const { return folder / "data" / "ostrelmd"; }
};

inline std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

}
