// Runs inside scripts/with-keyring: a private session bus with an unlocked gnome-keyring whose
// files live in a temporary XDG_DATA_HOME.

#include <Support/ContactSupportModel.h>
#include <Support/SupportConfig.h>
#include <Support/SupportPassStore.h>
#include <Support/SupportServices.h>
#include <SupportKitTesting/SupportStandIn.h>

#include <PlatformKit/HttpClient.h>
#include <PlatformKit/LibsecretStore.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKit/WorkerPool.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <latch>

using namespace ostrel;
using namespace ostrel::testing;
using std::chrono::system_clock;
namespace fs = std::filesystem;

namespace {

// Every file below `folder` whose bytes contain `needle`.
std::vector<fs::path> filesContaining(const fs::path& folder, const std::string& needle)
{
    // The error_code overloads keep the walk from throwing. A folder that does not exist therefore
    // gives an empty list, which suits the XDG variables, whose folders may never have been
    // created.
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        // Folders, sockets and other special files are passed over, since only regular files have
        // contents to search.
        if (!it->is_regular_file(error))
            continue;
        // Read as raw bytes, so the token is also found inside binary files such as a keyring
        // database.
        std::ifstream stream(it->path(), std::ios::binary);
        std::string contents((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        if (contents.find(needle) != std::string::npos)
            found.push_back(it->path());
    }
    return found;
}

}

TEST(SupportPassKeyring, ThePassLivesInTheSecretServiceOnly)
{
    const char* home = std::getenv("HOME");
    // Stops before any secret is touched. Without the private session bus, the writes and
    // deletions below could reach the real keyring of whoever runs the test.
    ASSERT_TRUE(home && std::getenv("DBUS_SESSION_BUS_ADDRESS")) << "run through scripts/with-keyring";

    SupportStandIn standIn;
    TemporaryFolder folder;
    VirtualClock clock;
    Settings settings(clock, folder / "settings.ini");
    HttpClient session(HttpClientOptions { standIn.caFile() });
    WorkerPool pool(1);
    LibsecretStore secrets;
    auto config = *SupportConfig::decode(standIn.configJSON());
    SupportPassStore store(secrets, pool);
    // Removes a pass left by an earlier run, so that the model starts without a sender and has to
    // go through the code step.
    store.keepNow(std::nullopt);

    ContactSupportModel model(store.currentSender(system_clock::now()), SupportServices::live(config, session, pool, secrets),
        settings, [] { return std::string("INFO"); });
    model.setSubject("Keyring");
    model.setMessage("Where is the pass?");
    model.setEmail("ann@example.com");
    model.startSubmit();
    ASSERT_TRUE(clock.runUntil([&] { return model.stage().kind == ContactSupportModel::Stage::Kind::confirming; },
        std::chrono::minutes(1)));
    model.setCode(SupportStandIn::code);
    model.startSubmit();
    ASSERT_TRUE(clock.runUntil([&] { return model.stage().kind == ContactSupportModel::Stage::Kind::sent; },
        std::chrono::minutes(1)))
        << model.problem().value_or("");
    // Puts pending settings on disk, so that the file search below sees everything that would be
    // saved.
    settings.flush();

    // The pool has one worker, so once this job runs, the write of the pass queued before it has
    // finished.
    std::latch kept(1);
    pool.submit([&](std::stop_token) { kept.count_down(); });
    kept.wait();

    auto stored = secrets.read(SupportPassStore::service, SupportPassStore::account);
    ASSERT_TRUE(stored);
    auto pass = SupportPass::decode(*stored);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->pass, "pass-1");
    // A second store object over the same keyring finds the pass too, so it does not depend on
    // anything the first one remembers.
    EXPECT_EQ(SupportPassStore(secrets).currentSender(system_clock::now()), SupportSender::fromPass(*pass));

    // Neither the settings nor anything else in the private home holds the token in the clear.
    for (const char* variable : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" }) {
        if (const char* path = std::getenv(variable)) {
            // Comparing with an empty list makes a failure print the paths of the offending files.
            // Variables that are not set are skipped.
            EXPECT_EQ(filesContaining(path, "pass-1"), std::vector<fs::path> {}) << variable;
        }
    }
    // The settings file lives in this temporary folder, which need not be below any of the folders
    // searched above.
    EXPECT_EQ(filesContaining(folder.path(), "pass-1"), std::vector<fs::path> {});

    // Leaves the keyring empty for the next run and checks deletion against the real secret
    // service.
    store.keepNow(std::nullopt);
    EXPECT_FALSE(secrets.read(SupportPassStore::service, SupportPassStore::account));
}
