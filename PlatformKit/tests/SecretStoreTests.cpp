#include <PlatformKit/InMemorySecretStore.h>
#include <PlatformKit/LibsecretStore.h>

#include <PlatformKitTesting/ScopedEnvironment.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include "SecretStoreContract.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ostrel;

TEST(InMemorySecretStore, KeepsTheSecretStoreContract)
{
    InMemorySecretStore store;
    ostrel::testing::expectSecretStoreContract(store, "org.example.test");
    EXPECT_EQ(store.count(), 0u);
}

TEST(InMemorySecretStore, FailsOnRequestAndHeals)
{
    InMemorySecretStore store;
    store.write("service", "account", "kept");
    store.setFailure(SecretStoreErrorCode::locked);
    try {
        store.write("service", "account", "lost");
        FAIL() << "write did not fail";
    } catch (const SecretStoreError& error) {
        EXPECT_EQ(error.code(), SecretStoreErrorCode::locked);
    }
    EXPECT_THROW((void)store.read("service", "account"), SecretStoreError);
    EXPECT_THROW(store.remove("service", "account"), SecretStoreError);
    store.setFailure(std::nullopt);
    EXPECT_EQ(store.read("service", "account"), "kept");
}

TEST(LibsecretStore, ReportsAMissingSessionBusAsUnavailable)
{
    // A bus address that nothing listens on: the store must fail with a typed error, not hang or
    // fall back to anything else.
    ostrel::testing::TemporaryFolder folder;
    ostrel::testing::ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "no-bus").string());

    LibsecretStore store;
    for (int operation = 0; operation < 3; ++operation) {
        SCOPED_TRACE(operation);
        try {
            if (operation == 0)
                (void)store.read("org.example.test", "token");
            else if (operation == 1)
                store.write("org.example.test", "token", "s3cr3t-value");
            else
                store.remove("org.example.test", "token");
            ADD_FAILURE() << "no SecretStoreError";
        } catch (const SecretStoreError& error) {
            EXPECT_EQ(error.code(), SecretStoreErrorCode::unavailable) << error.what();
            EXPECT_EQ(std::string(error.what()).find("s3cr3t-value"), std::string::npos);
        }
    }
}
