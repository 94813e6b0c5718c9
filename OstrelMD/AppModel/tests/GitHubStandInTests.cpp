/*
 * Tabulates which pairs of journey flag and address gitHubStandInOptions() takes, and checks that
 * a taken address comes back unchanged as the API host, with plain HTTP on.
 */
#include <AppModel/GitHubStandIn.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ostrel {
namespace {

TEST(GitHubStandInTests, TakesOnlyALoopbackAddressDuringJourneys)
{
    struct Case {
        const char* journey;
        const char* address;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        { "1", "127.0.0.1:8443", "127.0.0.1:8443" },
        { "1", "127.1.2.3:80", "127.1.2.3:80" },
        { "1", "localhost:9000", "localhost:9000" },
        { "1", "[::1]:9000", "[::1]:9000" },
        { nullptr, "127.0.0.1:8443", std::nullopt },
        { "1", nullptr, std::nullopt },
        { "1", "", std::nullopt },
        { "1", "api.github.com:443", std::nullopt },
        { "1", "10.0.0.1:80", std::nullopt },
        { "1", "127.0.0.1", std::nullopt },
        { "1", "127.0.0.1:0", std::nullopt },
        { "1", "127.0.0.1:65536", std::nullopt },
        { "1", "127.0.0.1:80/evil", std::nullopt },
        { "1", "127.0.0.1.example.com:80", std::nullopt },
        { "1", "127.0.0.256:80", std::nullopt },
        { "1", "user@127.0.0.1:80", std::nullopt },
        { "1", "localhost.example.com:80", std::nullopt },
        { "1", "http://127.0.0.1:80", std::nullopt },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.address ? item.address : "(unset)");
        auto options = gitHubStandInOptions(item.journey, item.address);
        ASSERT_EQ(options.has_value(), item.host.has_value());
        // A refused row has no options, and reading through the empty optional below would be
        // undefined.
        if (!options)
            continue;
        EXPECT_EQ(options->apiHost, *item.host);
        EXPECT_TRUE(options->plainHttp);
    }
}

}
}
