/*
 * Decides whether a download is genuine and which of two versions is newer. Keys and signatures
 * pass through one strict base64 decoder and a length check before OpenSSL verifies the Ed25519
 * signature; a failure at any step counts as a refusal. Version comparison is independent of that:
 * it compares runs of digits by number and the text between them by weight, first without trailing
 * suffixes and then, on a tie, with them.
 */
#include <Settings/UpdateSignature.h>

#include "AsciiDigit.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace ostrel {

namespace {

// Gives -1 for characters outside the standard alphabet, including line breaks and "=", which the
// decoder handles before calling this.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The weight of a character between digit runs; the end of the text weighs least but "~".
int order(std::string_view s, std::size_t position)
{
    if (position >= s.size())
        return -1;
    char c = s[position];
    if (isDigit(c))
        return 0;
    if (isAlpha(c))
        return static_cast<unsigned char>(c);
    if (c == '~')
        return -2;
    // Lifts punctuation above the letters: "." weighs 46 + 256 = 302, while "z" weighs 122.
    return static_cast<unsigned char>(c) + UCHAR_MAX + 1;
}

// Only the sign of the result has a meaning. For "1.10" and "1.9" the last runs first differ by
// '1' - '9' = -8, but the left run still has a digit over, so it is the larger number and the
// result is 1.
int compareRuns(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        int firstDifference = 0;
        while ((i < a.size() && !isDigit(a[i])) || (j < b.size() && !isDigit(b[j]))) {
            int orderA = order(a, i);
            int orderB = order(b, j);
            // The end of a text weighs -1 and a digit 0, unlike any other character. Both sides
            // therefore reach a digit or the end together, and neither index runs past its text.
            if (orderA != orderB)
                return orderA - orderB;
            ++i;
            ++j;
        }
        // Leading zeros carry no value, so "1.07" equals "1.7".
        while (i < a.size() && a[i] == '0')
            ++i;
        while (j < b.size() && b[j] == '0')
            ++j;
        while (i < a.size() && isDigit(a[i]) && j < b.size() && isDigit(b[j])) {
            if (!firstDifference)
                firstDifference = a[i] - b[j];
            ++i;
            ++j;
        }
        if (i < a.size() && isDigit(a[i]))
            return 1;
        if (j < b.size() && isDigit(b[j]))
            return -1;
        if (firstDifference)
            return firstDifference;
    }
    return 0;
}

// The length of the text without a suffix of ".letters..." parts.
std::size_t prefixLength(std::string_view s)
{
    std::size_t prefix = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        ++i;
        // Moves on whenever a character is not part of a suffix, so only suffixes at the very end
        // are cut. "1.2.tar.zst" gives 3, while "1.2.rc-3" keeps its full 8.
        prefix = i;
        while (i + 1 < s.size() && s[i] == '.' && (isAlpha(s[i + 1]) || s[i + 1] == '~')) {
            for (i += 2; i < s.size() && (isAlpha(s[i]) || isDigit(s[i]) || s[i] == '~'); ++i) { }
        }
    }
    return prefix;
}

}

// Accepts one spelling for each byte string: full groups of four, padding only at the end, no
// whitespace. Empty text decodes to an empty string, not to a failure.
std::optional<std::string> decodeStrictBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t index = 0; index < text.size(); index += 4) {
        bool last = index + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[index + k];
            if (c == '=') {
                if (!last || k < 2)
                    return std::nullopt;
                values[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return std::nullopt;
            values[k] = base64Value(c);
            if (values[k] < 0)
                return std::nullopt;
        }
        std::uint32_t group = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        // The bits that padding leaves over must be zero. "QQ==" decodes to "A"; "QR==" would give
        // the same byte but has a spare bit set.
        if ((padding == 1 && (values[2] & 0x3)) || (padding == 2 && (values[1] & 0xF)))
            return std::nullopt;
        bytes.push_back(static_cast<char>((group >> 16) & 0xFF));
        if (padding < 2)
            bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
        if (padding < 1)
            bytes.push_back(static_cast<char>(group & 0xFF));
    }
    return bytes;
}

std::optional<UpdatePublicKey> updatePublicKey(std::string_view base64)
{
    auto bytes = decodeStrictBase64(base64);
    // The copy below has no bound of its own, so the length must be exactly 32 first.
    if (!bytes || bytes->size() != 32)
        return std::nullopt;
    UpdatePublicKey key;
    std::copy(bytes->begin(), bytes->end(), reinterpret_cast<char*>(key.data()));
    return key;
}

bool verifyUpdateSignature(const UpdatePublicKey& key, std::string_view data, std::string_view signatureBase64)
{
    auto signature = decodeStrictBase64(signatureBase64);
    if (!signature || signature->size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
    if (!publicKey)
        return false;
    // Ed25519 hashes internally, so no digest is named and the data is verified in one call. That
    // call can also return a negative error, hence the comparison with 1.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
               reinterpret_cast<const unsigned char*>(data.data()), data.size())
        == 1;
}

int compareVersions(std::string_view a, std::string_view b)
{
    // An empty version is the lowest of all. Without this case "~" would sort below it.
    if (a.empty())
        return b.empty() ? 0 : -1;
    if (b.empty())
        return 1;
    // Suffixes are left out first because they can reverse the order: "1.2.tar" is below "1.2.1"
    // by its prefix "1.2", but in full "t" outweighs the digit.
    auto prefixA = prefixLength(a);
    auto prefixB = prefixLength(b);
    int result = compareRuns(a.substr(0, prefixA), b.substr(0, prefixB));
    if (result != 0 || (prefixA == a.size() && prefixB == b.size()))
        return result;
    return compareRuns(a, b);
}

}
