/*
 * Hashes bytes with OpenSSL's one-shot call and writes each digest byte as two digits, high half
 * first.
 */
#include "DigestPrivate.h"

#include <openssl/evp.h>

namespace ostrel::github {

std::string sha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Failure gives an empty string, distinct from the 64 digits of a real digest.
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr))
        return {};
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

}
