/*
 * Checks the three pure functions behind updates: strict base64 decoding, signature verification
 * and version ordering. Signatures and keys come from the openssl command and the expected version
 * order from the sort command, so the code is measured against independent programs, which must be
 * installed for these tests to pass.
 */
#include <Settings/UpdateSignature.h>

#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

TEST(StrictBase64, AcceptsOnlyCanonicalPaddedText)
{
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    // An empty optional means refused, which differs from the empty string that empty text decodes
    // to. In "TQ==" the four bits left after the byte M are zero; in "TR==" they are 0001, so a
    // second spelling of the same byte is refused.
    const Case cases[] = {
        { "", "" },
        { "TWFu", "Man" },
        { "TWE=", "Ma" },
        { "TQ==", "M" },
        { "+/+/", "\xfb\xff\xbf" },
        { "TWFu\n", std::nullopt },
        { "TW Fu", std::nullopt },
        { "TWE", std::nullopt },
        { "TQ=", std::nullopt },
        { "T===", std::nullopt },
        { "TQ==TWFu", std::nullopt },
        { "TR==", std::nullopt }, // bits after the last byte set
        { "TWF=", std::nullopt },
        { "TW-u", std::nullopt }, // the URL alphabet is another encoding
        { "TW=u", std::nullopt },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(decodeStrictBase64(test.text), test.bytes);
    }
}

TEST(UpdateSignature, OnlyTheRightKeyOverTheRightBytesVerifies)
{
    SigningKey key;
    SigningKey otherKey;
    const std::string data = "the update archive\n";
    auto signature = key.sign(data);

    auto publicKey = updatePublicKey(key.publicKeyBase64());
    ASSERT_TRUE(publicKey.has_value());
    EXPECT_TRUE(verifyUpdateSignature(*publicKey, data, signature));
    EXPECT_FALSE(verifyUpdateSignature(*publicKey, data + " ", signature));
    EXPECT_FALSE(verifyUpdateSignature(*updatePublicKey(otherKey.publicKeyBase64()), data, signature));
    EXPECT_FALSE(verifyUpdateSignature(*publicKey, data, otherKey.sign(data)));
    EXPECT_FALSE(verifyUpdateSignature(*publicKey, data, signature + "\n"));
    // Dropping four characters removes three bytes, leaving valid base64 of 61 bytes instead of
    // 64, so this fails on length and not on decoding.
    EXPECT_FALSE(verifyUpdateSignature(*publicKey, data, signature.substr(4)));
    EXPECT_FALSE(verifyUpdateSignature(*publicKey, data, ""));

    // Keys of the wrong length, or base64 with a line break, are no keys.
    const auto& raw = key.rawPublicKey();
    // Both texts are well-formed base64, of 31 and 33 bytes, so the length check alone must refuse
    // them.
    EXPECT_EQ(updatePublicKey(key.base64(raw.substr(0, 31))), std::nullopt);
    EXPECT_EQ(updatePublicKey(key.base64(raw + "x")), std::nullopt);
    auto text = key.publicKeyBase64();
    EXPECT_EQ(updatePublicKey(text.substr(0, 20) + "\n" + text.substr(20)), std::nullopt);
    EXPECT_EQ(updatePublicKey(text + "\n"), std::nullopt);
}

// Reduces a comparison result to -1, 0 or 1, since its size carries no meaning: 5 gives 1 - 0 = 1
// and -3 gives 0 - 1 = -1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(CompareVersions, OrdersAsSortDashV)
{
    std::vector<std::string> versions { "1.0", "1.0.1", "1.2", "1.10", "1.9", "2.0", "2.0~rc1", "2.0~beta",
        "1.2a", "1.2b", "10.0", "1.02.3", "1.2.3", "0.9.9", "2.0.tar.gz", "2.0.1", "1.0-2", "1.0-10", "3", "1.2.0" };
    std::string input;
    for (const auto& version : versions)
        input += version + "\n";
    TemporaryFolder folder;
    // The sorted output is the expected order, so a new case only needs adding to the list.
    auto sorted = runProgram(folder.path(), { "sort", "-V" }, input);
    ASSERT_EQ(sorted.status, 0);
    std::vector<std::string> expected;
    std::istringstream lines(sorted.output);
    for (std::string line; std::getline(lines, line);)
        expected.push_back(line);

    auto ours = versions;
    std::stable_sort(ours.begin(), ours.end(), [](const auto& a, const auto& b) {
        if (int order = compareVersions(a, b); order != 0)
            return order < 0;
        return a < b; // sort's last resort for equal versions
    });
    EXPECT_EQ(ours, expected);

    // Swapping the arguments must flip the sign. The pairs include each version with itself, where
    // only 0 equals its own negative.
    for (const auto& a : versions) {
        for (const auto& b : versions)
            EXPECT_EQ(sign(compareVersions(a, b)), -sign(compareVersions(b, a))) << a << " " << b;
    }
}

}
