/*
 * Makes random 16-byte identifiers and converts them to and from the 36-character dashed text.
 * random() draws from libcrypto and turns to kernelRandom() on a RandomSourceError; an error from
 * that second draw reaches the caller. Text is written in upper case but read in either case, and
 * fromString() does not check the version or variant bits.
 */
#include <PlatformKit/Uuid.h>

#include <PlatformKit/Sha256.h>

#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <sys/random.h>

namespace ostrel {

namespace {

// The kernel's own source, for when libcrypto's fails: an identifier needs to be unique, and
// most of the places that make one have no way to fail.
int kernelRandom(unsigned char* bytes, int count)
{
    int filled = 0;
    while (filled < count) {
        // getrandom may be interrupted or give fewer bytes than asked, so the loop continues from
        // what is filled. The result follows RAND_bytes: 1 for success, 0 for failure.
        ssize_t got = ::getrandom(bytes + filled, static_cast<std::size_t>(count - filled), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        filled += static_cast<int>(got);
    }
    return 1;
}

}

Uuid Uuid::random()
{
    return random(RAND_bytes);
}

Uuid Uuid::random(RandomSource source)
{
    std::vector<std::uint8_t> random;
    try {
        random = randomBytes(16, source);
    } catch (const RandomSourceError&) {
        random = randomBytes(16, kernelRandom);
    }
    std::array<std::uint8_t, 16> bytes {};
    std::copy(random.begin(), random.end(), bytes.begin());
    // The high four bits become 4, the version for random UUIDs: 0xAB turns into 0x4B. Below, the
    // top two bits become binary 10, the RFC variant: 0xFF turns into 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<Uuid> Uuid::fromString(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes {};
    std::size_t index = 0;
    for (std::size_t position = 0; position < text.size();) {
        if (position == 8 || position == 13 || position == 18 || position == 23) {
            if (text[position] != '-')
                return std::nullopt;
            ++position;
            continue;
        }
        int high = hexValue(text[position]);
        // Reading one ahead stays in bounds: the digit runs of 8, 4, 4, 4 and 12 are even, so the
        // last pair starts at 34.
        int low = hexValue(text[position + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[index++] = static_cast<std::uint8_t>(high * 16 + low);
        position += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < m_bytes.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text.push_back('-');
        text.push_back(digits[m_bytes[index] >> 4]);
        text.push_back(digits[m_bytes[index] & 0x0F]);
    }
    return text;
}

}
