/*
 * Computes the SHA-256 of a byte string through OpenSSL as lowercase hex text, and checks whether
 * a text has that form.
 */
#include "ContentHashPrivate.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace ostrel {

std::string contentHash(std::string_view bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    // Each byte gives two digits, high half first: 0xAF becomes "af", and the 32 bytes of a digest
    // become the 64 characters isContentHash expects.
    for (unsigned int index = 0; index < length; ++index) {
        text.push_back(digits[digest[index] >> 4]);
        text.push_back(digits[digest[index] & 0x0F]);
    }
    return text;
}

bool isContentHash(std::string_view text)
{
    if (text.size() != 64)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}
