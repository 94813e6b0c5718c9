#include <GitHubKit/TokenStore.h>

#include <PlatformKit/InMemorySecretStore.h>

#include <gtest/gtest.h>

using namespace ostrel;

TEST(TokenStore, SavesReadsAndRemoves)
{
    InMemorySecretStore secrets;
    TokenStore store(secrets, "org.ostrelmd.OstrelMD.github", "token");
    EXPECT_FALSE(store.read());
    store.save("first");
    store.save("second");
    EXPECT_EQ(secrets.count(), 1u);
    EXPECT_EQ(store.read(), "second");
    // A copy addresses the same item.
    TokenStore copy = store;
    EXPECT_EQ(copy.read(), "second");
    store.remove();
    EXPECT_FALSE(store.read());
    EXPECT_NO_THROW(store.remove());
}

TEST(TokenStore, EmptyAndForeignSecrets)
{
    InMemorySecretStore secrets;
    TokenStore store(secrets, "svc", "token");
    store.save("");
    EXPECT_EQ(store.read(), std::optional<std::string>(""));
    secrets.write("svc", "token", "\xFF\xFE not text");
    EXPECT_FALSE(store.read());
}

TEST(TokenStore, AccountsAreIndependent)
{
    InMemorySecretStore secrets;
    TokenStore github(secrets, "svc", "token");
    TokenStore support(secrets, "svc", "pass");
    github.save("a");
    support.save("b");
    EXPECT_EQ(github.read(), "a");
    EXPECT_EQ(support.read(), "b");
    github.remove();
    EXPECT_EQ(support.read(), "b");
}

TEST(TokenStore, KeyringFailures)
{
    InMemorySecretStore secrets;
    TokenStore store(secrets, "svc", "token");
    store.save("kept");
    const SecretStoreErrorCode codes[] = { SecretStoreErrorCode::unavailable, SecretStoreErrorCode::locked,
        SecretStoreErrorCode::failed };
    for (auto code : codes) {
        SCOPED_TRACE(static_cast<int>(code));
        secrets.setFailure(code);
        // Reading cannot tell a locked keyring from a missing token.
        EXPECT_FALSE(store.read());
        try {
            store.save("new");
            ADD_FAILURE() << "save succeeded";
        } catch (const TokenStore::Failure& failure) {
            EXPECT_EQ(failure.code(), TokenStore::Failure::Code::keychain);
            EXPECT_EQ(failure.reason(), code);
        }
        EXPECT_THROW(store.remove(), TokenStore::Failure);
    }
    secrets.setFailure(std::nullopt);
    EXPECT_EQ(store.read(), "kept");
}
