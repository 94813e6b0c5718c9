#pragma once

// What every SecretStore must do, checked against the real keyring and against the fake alike,
// so the fake cannot drift from the real thing.

#include <PlatformKit/SecretStore.h>

#include <gtest/gtest.h>

#include <string>

namespace ostrel::testing {

inline void expectSecretStoreContract(SecretStore& store, const std::string& service)
{
    const std::string binary("\x00\xff\xfe token \n\x01", 12);

    EXPECT_EQ(store.read(service, "never-written"), std::nullopt);

    store.write(service, "token", "first");
    store.write(service, "token", "second");
    EXPECT_EQ(store.read(service, "token"), "second");

    // Same service, other account; same account, other service: separate items.
    store.write(service, "other", "independent");
    store.write(service + ".other", "token", "elsewhere");
    EXPECT_EQ(store.read(service, "token"), "second");
    EXPECT_EQ(store.read(service, "other"), "independent");
    EXPECT_EQ(store.read(service + ".other", "token"), "elsewhere");

    // Empty is a secret, not the absence of one; bytes come back exactly.
    store.write(service, "empty", "");
    EXPECT_EQ(store.read(service, "empty"), std::string());
    store.write(service, "binary", binary);
    EXPECT_EQ(store.read(service, "binary"), binary);

    // Attribute matching is exact, not by prefix or pattern.
    EXPECT_EQ(store.read(service, "tok"), std::nullopt);
    EXPECT_EQ(store.read(service, "*"), std::nullopt);

    store.remove(service, "token");
    EXPECT_EQ(store.read(service, "token"), std::nullopt);
    EXPECT_EQ(store.read(service, "other"), "independent");
    EXPECT_NO_THROW(store.remove(service, "token"));
    EXPECT_NO_THROW(store.remove(service, "never-written"));

    for (const char* account : { "other", "empty", "binary" })
        store.remove(service, account);
    store.remove(service + ".other", "token");
}

}
