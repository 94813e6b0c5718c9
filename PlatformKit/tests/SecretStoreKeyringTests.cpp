// Runs inside scripts/with-keyring: a private session bus with an unlocked gnome-keyring whose
// files live in a temporary XDG_DATA_HOME.

#include <PlatformKit/LibsecretStore.h>

#include "SecretStoreContract.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <vector>

using namespace ostrel;

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Every regular file under the private home, data and runtime folders that contains `needle`.
std::vector<std::filesystem::path> filesContaining(const std::string& needle)
{
    std::vector<std::filesystem::path> found;
    for (const char* variable : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
        std::string root = environment(variable);
        if (root.empty())
            continue;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file(error))
                continue;
            std::ifstream file(it->path(), std::ios::binary);
            std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (contents.find(needle) != std::string::npos)
                found.push_back(it->path());
        }
    }
    return found;
}

class LibsecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Refuse to run against a real user's keyring.
        ASSERT_NE(environment("XDG_DATA_HOME").find("ostrel-keyring-"), std::string::npos)
            << "run through scripts/with-keyring";
    }

    LibsecretStore store;
};

}

TEST_F(LibsecretStoreTest, KeepsTheSecretStoreContract)
{
    ostrel::testing::expectSecretStoreContract(store, "org.ostrelmd.tests");
}

TEST_F(LibsecretStoreTest, NeverLeavesTheSecretInAClearTextFile)
{
    const std::string secret = "ghp_ClearTextCanary0123456789abcdefABCDEF";
    store.write("org.ostrelmd.tests.canary", "token", secret);
    ASSERT_EQ(store.read("org.ostrelmd.tests.canary", "token"), secret);
    // The keyring daemon writes its files when an item changes; it must have written something
    // (or the check below proves nothing) and none of it may hold the secret as it is.
    auto keyrings = std::filesystem::path(environment("XDG_DATA_HOME")) / "keyrings";
    EXPECT_TRUE(std::filesystem::exists(keyrings));
    EXPECT_EQ(filesContaining(secret), std::vector<std::filesystem::path> {});
    store.remove("org.ostrelmd.tests.canary", "token");
}

TEST_F(LibsecretStoreTest, SecretsSurviveANewStoreObject)
{
    store.write("org.ostrelmd.tests.persist", "token", "kept");
    LibsecretStore another;
    EXPECT_EQ(another.read("org.ostrelmd.tests.persist", "token"), "kept");
    another.remove("org.ostrelmd.tests.persist", "token");
    EXPECT_EQ(store.read("org.ostrelmd.tests.persist", "token"), std::nullopt);
}

TEST_F(LibsecretStoreTest, WorkersMayUseTheStoreAtOnce)
{
    std::vector<std::future<bool>> results;
    for (int worker = 0; worker < 4; ++worker) {
        results.push_back(std::async(std::launch::async, [this, worker] {
            std::string account = "worker" + std::to_string(worker);
            std::string secret = "secret-" + std::to_string(worker);
            store.write("org.ostrelmd.tests.threads", account, secret);
            bool matched = store.read("org.ostrelmd.tests.threads", account) == secret;
            store.remove("org.ostrelmd.tests.threads", account);
            return matched;
        }));
    }
    for (auto& result : results)
        EXPECT_TRUE(result.get());
}
