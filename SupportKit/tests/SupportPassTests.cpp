/*
 * Checks the parts of the support pass code that need no server: date parsing, the pass's JSON
 * form and expiry rule, the nonce and hash helpers, and the error texts a user reads. Each test
 * builds its own values, so none depends on another or on the order they run in. Moments are
 * written through one UTC helper, and the table-driven tests name the current row in a trace, so a
 * failure shows which input caused it.
 */
#include <SupportKit/SupportError.h>
#include <SupportKit/SupportPass.h>
#include <SupportKit/SupportPassClient.h>

#include <gtest/gtest.h>

#include <set>

using namespace ostrel;
using namespace std::chrono;

namespace {

// Counts from the calendar date in UTC, so the machine's time zone has no effect. The parts are
// not validated: a day past the month's end rolls over, and 2025-02-29 would come out as 1 March.
// Impossible dates therefore belong in a table only as text.
SupportPass::Date utc(int y, unsigned m, unsigned d, int hh, int mm, int ss)
{
    return sys_days(year_month_day(year(y), month(m), day(d))) + hours(hh) + minutes(mm) + seconds(ss);
}

}

TEST(InternetDate, ReadsOnlyWholeSecondsWithAZone)
{
    // An offset is subtracted to reach UTC: 12:00 at +01:30 is 10:30, and 23:59:59 at -05:00 on 31
    // January is 04:59:59 on 1 February. The far years test range, not spelling: a 64-bit count of
    // nanoseconds from 1970 spans roughly 1677 to 2262, which holds the year 2200 but neither 1015
    // nor 9999.
    struct Case {
        const char* text;
        // Empty means that the text must be refused.
        std::optional<SupportPass::Date> expected;
    } cases[] = {
        { "2026-01-31T12:00:00Z", utc(2026, 1, 31, 12, 0, 0) },
        { "2026-01-31T12:00:00+01:30", utc(2026, 1, 31, 10, 30, 0) },
        { "2026-01-31T23:59:59-05:00", utc(2026, 2, 1, 4, 59, 59) },
        { "2024-02-29T00:00:00Z", utc(2024, 2, 29, 0, 0, 0) },
        { "2026-01-31T12:00:00.5Z", std::nullopt },
        { "2026-01-31T12:00:00", std::nullopt },
        { "2026-01-31 12:00:00Z", std::nullopt },
        { "2026-01-31T12:00Z", std::nullopt },
        { "2025-02-29T00:00:00Z", std::nullopt },
        { "2026-13-01T00:00:00Z", std::nullopt },
        { "2026-01-31T24:00:00Z", std::nullopt },
        { "2026-01-31T12:00:60Z", std::nullopt },
        { "2026-01-31T12:00:00+0100", std::nullopt },
        { "2026-01-31T12:00:00z", std::nullopt },
        { "2026-01-31T12:00:00Z ", std::nullopt },
        { "1015-01-21T00:00:00Z", std::nullopt },
        { "9999-12-31T23:59:59Z", std::nullopt },
        { "2200-12-31T23:59:59Z", utc(2200, 12, 31, 23, 59, 59) },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Comparing optionals covers both kinds of row, since an empty one equals only another
        // empty one.
        EXPECT_EQ(parseInternetDate(c.text), c.expected);
    }
}

TEST(SupportPass, RoundTripsThroughItsJSONForm)
{
    SupportPass pass { "token-1", "ann@example.com", utc(2026, 3, 4, 5, 6, 7) };
    auto text = pass.encode();
    // Looks at the raw text as well, because a round trip alone would also pass if encoder and
    // decoder agreed on some other date format.
    EXPECT_NE(text.find("\"expiresAt\":\"2026-03-04T05:06:07Z\""), std::string::npos) << text;
    EXPECT_EQ(SupportPass::decode(text), pass);
    // Sub-second parts of a moment are not kept.
    SupportPass fractional { "t", "e", utc(2026, 3, 4, 5, 6, 7) + milliseconds(900) };
    // The 900 ms are cut off, not rounded up to second 8. The encoder has to drop them, as the
    // date reader refuses fractions and could not read its own output back.
    EXPECT_EQ(SupportPass::decode(fractional.encode())->expiresAt, utc(2026, 3, 4, 5, 6, 7));
}

TEST(SupportPass, DecodingNeedsEveryMemberAsText)
{
    // Each text breaks one thing: no expiry, no email, a number for the pass, an expiry with a
    // fraction, an array for the object, and no JSON at all.
    for (const char* text : {
             R"({"pass":"p","email":"e"})",
             R"({"pass":"p","expiresAt":"2026-01-01T00:00:00Z"})",
             R"({"pass":1,"email":"e","expiresAt":"2026-01-01T00:00:00Z"})",
             R"({"pass":"p","email":"e","expiresAt":"2026-01-01T00:00:00.000Z"})",
             R"(["p","e"])",
             "not json",
         }) {
        SCOPED_TRACE(text);
        // Bad input has to come back as an empty result. An exception leaving decode would fail
        // the test too.
        EXPECT_FALSE(SupportPass::decode(text));
    }
}

TEST(SupportPass, WorksStrictlyBeforeItsExpiry)
{
    SupportPass pass { "p", "e", utc(2026, 1, 1, 0, 0, 0) };
    EXPECT_TRUE(pass.works(pass.expiresAt - seconds(1)));
    // The expiry is exclusive: the pass has already stopped working at that very moment.
    EXPECT_FALSE(pass.works(pass.expiresAt));
    EXPECT_FALSE(pass.works(pass.expiresAt + seconds(1)));
}

TEST(SupportPassClient, NonceIsFreshLowerCaseHex)
{
    // A set drops repeats, so its final size tells how many different nonces were made.
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        auto nonce = SupportPassClient::nonce();
        // 64 hex digits stand for 32 bytes. A byte below 16 needs its leading zero, or the text
        // would come out short.
        EXPECT_EQ(nonce.size(), 64u);
        EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos) << nonce;
        seen.insert(nonce);
    }
    EXPECT_EQ(seen.size(), 8u);
}

TEST(SupportPassClient, HashesTheUTF8Bytes)
{
    EXPECT_EQ(SupportPassClient::sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The well-known digest of these three bytes, so the function is held to the SHA-256 standard
    // and not just to itself.
    EXPECT_EQ(SupportPassClient::sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // C3 A9 is the UTF-8 form of the accented letter. The two sides match only while the compiler
    // keeps plain literals in UTF-8.
    EXPECT_EQ(SupportPassClient::sha256("\xC3\xA9"), SupportPassClient::sha256("é"));
}

TEST(SupportError, GivesTheUserTexts)
{
    using Code = SupportError::Code;
    struct Case {
        SupportError error;
        const char* message;
    } cases[] = {
        { SupportError::refused("Subject too long."), "Support didn\u2019t accept the request: Subject too long." },
        { SupportError::refused(""), "Support didn\u2019t accept the request: " },
        { SupportError::failed(500), "Something went wrong at support. Try again later." },
        { SupportError(Code::offline), "Ostrel MD couldn\u2019t reach support. Check the connection, then try again." },
        { SupportError(Code::emailInvalid), "That isn\u2019t an email address." },
        { SupportError(Code::codeInvalid), "That code is wrong or has expired. Send a new one." },
        { SupportError(Code::appleNotAccepted), "Apple\u2019s sign-in couldn\u2019t be checked. Use your email address instead." },
        { SupportError(Code::appleEmailMissing), "Apple didn\u2019t share an email address this time. Use your email address instead." },
        { SupportError(Code::tooManyRequests), "Too many requests from this network. Wait a few minutes, then try again." },
        { SupportError(Code::unavailable), "Support isn\u2019t available right now. Try again later." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.error.message(), c.message);
    }
    // Only a fragment is compared here, so the rest of this text can change without breaking the
    // test.
    auto notRecognised = SupportError(Code::senderNotRecognised).message();
    EXPECT_NE(notRecognised.find("Confirm your email address"), std::string::npos) << notRecognised;
    // The status takes part in equality, so callers and tests can tell two failures apart even
    // though the message leaves the number out.
    EXPECT_NE(SupportError::failed(500), SupportError::failed(401));
    EXPECT_EQ(SupportError::failed(500).message().find("500"), std::string::npos) << "the status is never shown";
}
