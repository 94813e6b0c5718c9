/*
 * Checks how GitHub failures are worded and compared, how a sign-on address is taken out of a
 * header value, and how rate limit headers become a RateLimit. The longer tests run a local table
 * of cases through one function, with a trace naming the case so that a failure can be found. Bad
 * header input has to come back as an empty optional, so refusals are tested beside successes. The
 * tests share no state and can run in any order.
 */
#include <GitHubKit/GitHubError.h>
#include <GitHubKit/RateLimit.h>

#include "GitHubTestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using ostrel::testing::secondsSince1970;

TEST(GitHubError, Messages)
{
    struct Case {
        GitHubError error;
        const char* message;
    };
    const Case cases[] = {
        { GitHubError::rateLimited(std::nullopt), "GitHub rate limit reached. Try again later." },
        { GitHubError::ssoRequired("https://github.com/orgs/x/sso"), "Authorise this token for the organisation, then try again." },
        { GitHubError::http(502), "GitHub returned an error (502)." },
        { GitHubError::unauthorized(), "GitHub did not accept this token." },
        { GitHubError::notFound(), "Not found on GitHub, or this token cannot see it." },
        { GitHubError::offline(), "You are offline, and there is no saved copy." },
        { GitHubError::unreadable(), "GitHub sent a reply Ostrel MD could not read." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.error.errorDescription(), c.message);
        // The string comparison macro is needed because what() yields a C string, and EXPECT_EQ on
        // two char pointers would compare addresses instead of text.
        EXPECT_STREQ(c.error.what(), c.message);
    }
}

TEST(GitHubError, RateLimitedMessageNamesTheResetTime)
{
    // 86400 seconds is midnight UTC on 2 January 1970, so the local date falls in 1970 in every
    // time zone. That lets the search for "1970" below catch a full date wherever the test runs.
    auto error = GitHubError::rateLimited(secondsSince1970(86400));
    const std::string prefix = "GitHub rate limit reached. Try again at ";
    const std::string& message = error.errorDescription();
    // Both assertions must pass before the time is cut out. The prefix ends in a space, so a
    // message that also ends in a full stop is at least one character longer, and the length
    // passed to substr cannot wrap below zero.
    ASSERT_TRUE(message.starts_with(prefix)) << message;
    ASSERT_TRUE(message.ends_with(".")) << message;
    // A short time of day: digits and a separator, no date.
    std::string time = message.substr(prefix.size(), message.size() - prefix.size() - 1);
    EXPECT_FALSE(time.empty());
    EXPECT_EQ(time.find("1970"), std::string::npos);
}

TEST(GitHubError, Equality)
{
    EXPECT_EQ(GitHubError::ssoRequired(std::nullopt), GitHubError::ssoRequired(std::nullopt));
    EXPECT_EQ(GitHubError::ssoRequired("https://a.example/x"), GitHubError::ssoRequired("https://a.example/x"));
    // The payload takes part in equality, not just the kind of error: an address differs from no
    // address, and 403 differs from 404.
    EXPECT_NE(GitHubError::ssoRequired("https://a.example/x"), GitHubError::ssoRequired(std::nullopt));
    EXPECT_NE(GitHubError::http(403), GitHubError::http(404));
    EXPECT_NE(GitHubError::offline(), GitHubError::unreadable());
    EXPECT_EQ(GitHubError::rateLimited(secondsSince1970(5)), GitHubError::rateLimited(secondsSince1970(5)));
    EXPECT_NE(GitHubError::rateLimited(secondsSince1970(5)), GitHubError::rateLimited(std::nullopt));
}

TEST(GitHubError, SingleSignOnAddress)
{
    struct Case {
        const char* header;
        std::optional<std::string> url;
    };
    // Pieces are separated by semicolons, and spaces or tabs around a piece are dropped. The
    // "url=" key is matched in lower case only, and a value with spaces, a broken escape or
    // nothing in it gives no address.
    const Case cases[] = {
        { "required; url=https://github.com/orgs/acme/sso?authorization_request=A1", "https://github.com/orgs/acme/sso?authorization_request=A1" },
        { "url=https://a.example/first; url=https://b.example/second", "https://a.example/first" },
        { "partial-results; organizations=21955855", std::nullopt },
        { " \turl=https://a.example/x\t ", "https://a.example/x" },
        { "URL=https://a.example/x", std::nullopt },
        { "required; url=not a url", std::nullopt },
        { "required; url=", std::nullopt },
        // The first "url=" piece decides even when it is unusable.
        { "url=%zz; url=https://a.example/x", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(GitHubError::ssoURL(c.header), c.url);
    }
}

TEST(RateLimit, ReadsHeadersInAnyCase)
{
    // Header names match whatever their case, and an unrelated header such as Content-Type does no
    // harm.
    auto limit = RateLimit::fromHeaders({ { "X-RateLimit-Limit", "60" }, { "x-ratelimit-remaining", "0" },
        { "X-RATELIMIT-RESET", "86400" }, { "Content-Type", "application/json" } });
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->limit, 60);
    EXPECT_EQ(limit->remaining, 0);
    EXPECT_EQ(limit->reset, secondsSince1970(86400));
    EXPECT_TRUE(limit->isLow());
}

TEST(RateLimit, ParsesOrRefusesEachField)
{
    struct Case {
        const char* limit;
        const char* remaining;
        const char* reset;
        bool parses;
    };
    // The two counts are whole signed 64-bit numbers: 9223372036854775807 fits and one more is
    // refused. The reset may carry a fraction, but no field accepts surrounding spaces or trailing
    // characters. One bad field discards the whole result.
    const Case cases[] = {
        { "+5", "-1", "86400", true },
        { "9223372036854775807", "-9223372036854775808", "0", true },
        { "5000", "4999", "86400.5", true },
        { "5000", "4999", "+86400", true },
        { "9223372036854775808", "1", "0", false },
        { "60.5", "1", "0", false },
        { "60 ", "1", "0", false },
        { " 60", "1", "0", false },
        { "60a", "1", "0", false },
        { "+", "1", "0", false },
        { "-", "1", "0", false },
        { "", "1", "0", false },
        { "60", "1", " 86400", false },
        { "60", "1", "86400x", false },
        { "60", "1", "", false },
        // A reset that cannot be a time point is as good as missing.
        { "60", "1", "inf", false },
        { "60", "1", "nan", false },
        { "60", "1", "1e300", false },
        { "60", "1", "-5", false },
        { "60", "1", "99999999999", false },
        { "60", "1", "0x10", false },
    };
    for (const auto& c : cases) {
        // The first operand is made a std::string because two C strings cannot be joined with +.
        SCOPED_TRACE(std::string(c.limit) + " / " + c.remaining + " / " + c.reset);
        auto limit = RateLimit::fromHeaders({ { "x-ratelimit-limit", c.limit }, { "x-ratelimit-remaining", c.remaining },
            { "x-ratelimit-reset", c.reset } });
        EXPECT_EQ(limit.has_value(), c.parses);
    }
    // The table checks only whether a result exists, so the values are checked here. The half
    // second must survive, and 86400.5 is exact in binary, so plain equality is enough.
    auto fractional = RateLimit::fromHeaders({ { "x-ratelimit-limit", "1" }, { "x-ratelimit-remaining", "1" },
        { "x-ratelimit-reset", "86400.5" } });
    ASSERT_TRUE(fractional);
    EXPECT_EQ(fractional->reset, secondsSince1970(86400.5));
    auto signs = RateLimit::fromHeaders({ { "x-ratelimit-limit", "+5" }, { "x-ratelimit-remaining", "-1" },
        { "x-ratelimit-reset", "1" } });
    ASSERT_TRUE(signs);
    EXPECT_EQ(signs->limit, 5);
    EXPECT_EQ(signs->remaining, -1);
}

TEST(RateLimit, MissingHeaderGivesNothing)
{
    // Two of the three headers are not enough: without a reset there is no RateLimit at all, not
    // one with a default time.
    EXPECT_FALSE(RateLimit::fromHeaders({ { "x-ratelimit-limit", "60" }, { "x-ratelimit-remaining", "1" } }));
    EXPECT_FALSE(RateLimit::fromHeaders({}));
}

TEST(RateLimit, LowBelowTen)
{
    // Nine remaining is low and ten is not, with the same limit of 60. The extra parentheses keep
    // the preprocessor from splitting the macro argument at the commas inside the braces.
    EXPECT_TRUE((RateLimit { 60, 9, {} }).isLow());
    EXPECT_FALSE((RateLimit { 60, 10, {} }).isLow());
}
