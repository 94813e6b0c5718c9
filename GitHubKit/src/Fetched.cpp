/*
 * Obtains git blob identifiers in two ways, from an entity tag and by hashing the content itself.
 * Digits taken from a tag keep their letter case, while computed ones are lower case.
 */
#include <GitHubKit/Fetched.h>

#include <openssl/evp.h>

#include <cctype>
#include <memory>

namespace ostrel {

std::optional<std::string> blobSHAFromETag(const std::optional<std::string>& etag)
{
    if (!etag)
        return std::nullopt;
    std::string_view text = *etag;
    // The weak mark stands before the opening quote, so it has to go first for the quotes to be
    // found.
    if (text.starts_with("W/"))
        text.remove_prefix(2);
    while (!text.empty() && text.front() == '"')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '"')
        text.remove_suffix(1);
    // The exact length turns away hexadecimal tags of other sizes, such as a 64-digit one.
    if (text.size() != 40)
        return std::nullopt;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    return std::string(text);
}

std::string gitBlobSHA(std::string_view bytes)
{
    struct ContextFree {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    // Fetched once and kept: an implicit fetch on every hash raced in libcrypto's shared method
    // store when several workers hashed at once.
    static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    std::string header = "blob " + std::to_string(bytes.size());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // The extra byte is the string's own terminating zero, which git's header includes: "hello" is
    // hashed as "blob 5", a zero byte, then "hello". A failed fetch of the algorithm stays null,
    // so later calls return empty as well.
    if (!sha1 || !context || !EVP_DigestInit_ex(context.get(), sha1, nullptr)
        || !EVP_DigestUpdate(context.get(), header.data(), header.size() + 1)
        || !EVP_DigestUpdate(context.get(), bytes.data(), bytes.size())
        || !EVP_DigestFinal_ex(context.get(), digest, &digestLength))
        return {};
    static constexpr char hex[] = "0123456789abcdef";
    std::string result;
    for (unsigned int i = 0; i < digestLength; ++i) {
        result += hex[digest[i] >> 4];
        result += hex[digest[i] & 15];
    }
    return result;
}

}
